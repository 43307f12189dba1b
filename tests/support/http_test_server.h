#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

// One request as it arrived on the wire.
struct RecordedRequest {
    QByteArray raw; // request line, headers and body, byte for byte
    QByteArray method;
    QByteArray target;
    QByteArray version;                                     // "HTTP/1.0", "HTTP/1.1"
    std::vector<std::pair<QByteArray, QByteArray>> headers; // in the order received
    QByteArray body;

    QByteArray header(const QByteArray& name) const; // first match, case-insensitive
};

// A loopback HTTP server for tests: records every request and answers with the raw bytes the
// handler returns (status line, headers and body as given). An empty answer closes the
// connection without replying. After a reply the server leaves the connection open until the
// client closes it (as the daemon does on keep-alive), so a client must stop reading at the
// end of the body; a client that waits for the close still ends after a few seconds. Further
// requests on the same connection are served in turn. Connections are served one at a time;
// a request body is read by its Content-Length (no chunked bodies).
class LoopbackHttpServer {
  public:
    using Handler = std::function<QByteArray(const RecordedRequest&)>;

    // port 0 picks a free port on 127.0.0.1; a fixed port can be taken again at once.
    explicit LoopbackHttpServer(Handler handler, int port = 0);
    ~LoopbackHttpServer();
    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

    int port() const { return boundPort; }
    QString url(const QString& path) const; // "http://127.0.0.1:<port>" + path
    std::vector<RecordedRequest> requests() const;
    void setHandler(Handler handler);

    // A complete reply: "HTTP/1.1 <status> <reason>", Content-Type, Content-Length, body.
    static QByteArray reply(int status, const QByteArray& reason, const QByteArray& body,
                            const QByteArray& contentType = "text/plain");

  private:
    void serve();
    void serveConnection(int connection);
    Handler currentHandler() const;

    Handler handler;
    int listenSocket = -1;
    int wakeRead = -1; // a byte written to wakeWrite tells the worker to stop
    int wakeWrite = -1;
    int boundPort = 0;
    mutable std::mutex mutex;
    std::vector<RecordedRequest> recorded;
    std::thread worker;
};
