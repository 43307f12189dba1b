/*
 * A small HTTP/1.1 server on the loopback address that records requests and answers them through a
 * replaceable handler. The constructor binds the socket and starts one worker thread, which takes
 * connections one after another and, on each, reads a request, records it, calls the handler and
 * sends its bytes. The handler and the recorded list are shared with the calling threads under a
 * mutex. A pipe wakes the worker when the object is destroyed, whether it waits for a connection
 * or for more bytes.
 */
#include "support/http_test_server.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <optional>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// How long a connection may stay silent, before a request or after a reply, before we close it.
constexpr int idleMilliseconds = 5000;

// Reads errno, so nothing that may change it can run between the failed call and this one.
[[noreturn]] void fail(const char* what) {
    throw std::runtime_error(std::string("LoopbackHttpServer: ") + what + ": " +
                             std::strerror(errno));
}

// Waits for more bytes from the client. False on close, error, silence or a stop request.
bool receiveMore(int connection, int wakeRead, QByteArray& pending) {
    pollfd fds[2] = {{connection, POLLIN, 0}, {wakeRead, POLLIN, 0}};
    int ready;
    do
        ready = poll(fds, 2, idleMilliseconds);
    while (ready < 0 && errno == EINTR);
    // The stop request is looked at before the client's bytes, so a busy client can't delay the
    // shutdown.
    if (ready <= 0 || fds[1].revents != 0)
        return false;
    char chunk[4096];
    ssize_t got = recv(connection, chunk, sizeof chunk, 0);
    if (got <= 0)
        return false;
    pending.append(chunk, got);
    return true;
}

bool sendAll(int connection, QByteArray bytes) {
    while (!bytes.isEmpty()) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error; otherwise SIGPIPE would
        // by default end the whole test program.
        ssize_t sent = send(connection, bytes.constData(), bytes.size(), MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent <= 0)
            return false;
        // send() may take only part of the data, so the loop goes on with the rest.
        bytes.remove(0, sent);
    }
    return true;
}

// Request line and header lines, without the blank line that ends them.
RecordedRequest parseHead(const QByteArray& head) {
    RecordedRequest request;
    qsizetype lineStart = 0;
    bool firstLine = true;
    while (lineStart <= head.size()) {
        qsizetype lineEnd = head.indexOf("\r\n", lineStart);
        if (lineEnd < 0)
            lineEnd = head.size();
        const QByteArray line = head.mid(lineStart, lineEnd - lineStart);
        lineStart = lineEnd + 2;
        if (firstLine) {
            firstLine = false;
            // The target is what lies between the first and the last space, so a target with a raw
            // space stays whole: "GET /a b HTTP/1.1" gives "/a b".
            const qsizetype firstSpace = line.indexOf(' ');
            const qsizetype lastSpace = line.lastIndexOf(' ');
            request.method = line.left(firstSpace);
            if (firstSpace >= 0 && lastSpace > firstSpace) {
                request.target = line.mid(firstSpace + 1, lastSpace - firstSpace - 1);
                request.version = line.mid(lastSpace + 1);
            }
            continue;
        }
        const qsizetype colon = line.indexOf(':');
        if (colon > 0)
            request.headers.emplace_back(line.left(colon), line.mid(colon + 1).trimmed());
    }
    return request;
}

// Takes one complete request off the front of `pending`, reading as much as it needs.
std::optional<RecordedRequest> readRequest(int connection, int wakeRead, QByteArray& pending) {
    // `pending` may already hold a whole request that arrived with the previous one, so it is
    // searched before anything is received.
    qsizetype headEnd;
    while ((headEnd = pending.indexOf("\r\n\r\n")) < 0)
        if (!receiveMore(connection, wakeRead, pending))
            return std::nullopt;
    RecordedRequest request = parseHead(pending.left(headEnd));
    const qsizetype bodyStart = headEnd + 4;
    // A missing or unreadable length converts to 0 and a negative one is raised to 0, so the body
    // is then empty. With headEnd at 60 and a length of 5, the body starts at 64 and the total is
    // 69.
    const qsizetype total =
        bodyStart + std::max<qsizetype>(0, request.header("Content-Length").toLongLong());
    // A client that asks first would otherwise wait a while before sending its body.
    if (pending.size() < total &&
        request.header("Expect").compare("100-continue", Qt::CaseInsensitive) == 0 &&
        !sendAll(connection, "HTTP/1.1 100 Continue\r\n\r\n"))
        return std::nullopt;
    while (pending.size() < total)
        if (!receiveMore(connection, wakeRead, pending))
            return std::nullopt;
    request.raw = pending.left(total);
    request.body = request.raw.mid(bodyStart);
    // Bytes beyond this request stay in `pending` as the start of the next one.
    pending.remove(0, total);
    return request;
}

} // namespace

// The first header of that name wins, whatever its case; an absent one gives an empty value.
QByteArray RecordedRequest::header(const QByteArray& name) const {
    for (const auto& [headerName, value] : headers)
        if (headerName.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return {};
}

LoopbackHttpServer::LoopbackHttpServer(Handler handler, int port) : handler(std::move(handler)) {
    listenSocket = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listenSocket < 0)
        fail("socket");
    // Lets a fixed port be bound again while old connections on it are still in TIME_WAIT. It has
    // to be set before bind().
    const int on = 1;
    setsockopt(listenSocket, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int pipeEnds[2];
    if (bind(listenSocket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listenSocket, 16) != 0 ||
        getsockname(listenSocket, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
        pipe2(pipeEnds, O_CLOEXEC) != 0) {
        // close() may overwrite errno, which fail() needs. The socket is closed by hand because
        // the destructor doesn't run when a constructor throws.
        const int error = errno;
        close(listenSocket);
        errno = error;
        fail("listen on 127.0.0.1");
    }
    wakeRead = pipeEnds[0];
    wakeWrite = pipeEnds[1];
    // With port 0 the system picks a free one, and getsockname() has written it into `address`.
    boundPort = ntohs(address.sin_port);
    // Started last, since the thread uses the socket and the pipe at once.
    worker = std::thread([this] { serve(); });
}

LoopbackHttpServer::~LoopbackHttpServer() {
    const char stop = 's';
    // The byte is never read, so the pipe stays readable and every later poll() of the worker sees
    // the stop too.
    [[maybe_unused]] ssize_t written = write(wakeWrite, &stop, 1);
    worker.join();
    // The descriptors are closed only after the join; before it, the worker could still be using
    // them.
    close(listenSocket);
    close(wakeRead);
    close(wakeWrite);
}

QString LoopbackHttpServer::url(const QString& path) const {
    return QStringLiteral("http://127.0.0.1:%1").arg(boundPort) + path;
}

std::vector<RecordedRequest> LoopbackHttpServer::requests() const {
    std::lock_guard lock(mutex);
    return recorded;
}

void LoopbackHttpServer::setHandler(Handler newHandler) {
    // A request already being answered keeps its own copy of the old handler; the new one serves
    // from the next lookup on.
    std::lock_guard lock(mutex);
    handler = std::move(newHandler);
}

LoopbackHttpServer::Handler LoopbackHttpServer::currentHandler() const {
    std::lock_guard lock(mutex);
    return handler;
}

QByteArray LoopbackHttpServer::reply(int status, const QByteArray& reason, const QByteArray& body,
                                     const QByteArray& contentType) {
    // Content-Length tells the client where the body ends, which it needs because the connection
    // stays open for further requests.
    return "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason +
           "\r\nContent-Type: " + contentType +
           "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

void LoopbackHttpServer::serve() {
    while (true) {
        pollfd fds[2] = {{listenSocket, POLLIN, 0}, {wakeRead, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0 && errno != EINTR)
            return;
        if (fds[1].revents != 0)
            return;
        // After an interrupted poll() both revents are still zero, so the loop just waits again.
        if ((fds[0].revents & POLLIN) == 0)
            continue;
        const int connection = accept4(listenSocket, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0)
            continue;
        // Further clients wait in the listen queue until this one closes, falls silent for the
        // idle time or gets no answer.
        serveConnection(connection);
        close(connection);
    }
}

void LoopbackHttpServer::serveConnection(int connection) {
    QByteArray pending;
    while (std::optional<RecordedRequest> request = readRequest(connection, wakeRead, pending)) {
        {
            // Recorded before the handler runs, so a client that has its reply will find the
            // request in requests().
            std::lock_guard lock(mutex);
            recorded.push_back(*request);
        }
        QByteArray answer;
        try {
            // currentHandler() returns a copy and releases the lock first, so the handler itself
            // may call requests() or setHandler() without a deadlock.
            answer = currentHandler()(*request);
        } catch (...) {
            // A throwing handler must not end the test program; the client sees a close.
        }
        // An empty answer closes the connection without a reply, which lets a handler play a
        // server that hangs up.
        if (answer.isEmpty() || !sendAll(connection, answer))
            return;
    }
}
