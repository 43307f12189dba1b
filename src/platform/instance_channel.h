#pragma once

#include <QLocalServer>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>

class QLocalSocket;

class ExclusiveFileLock;
// While a hand-over waits, the running instance says it is alive this often (as often as a
// run's progress lines come). A handing process that hears nothing for much longer than that
// (the running instance hangs) stops waiting: long enough for the longest call the instance
// makes on its event loop's thread (an account call of a minute).
inline constexpr std::chrono::milliseconds handOverAliveInterval{10000};
inline constexpr std::chrono::milliseconds handOverSilenceLimit{90000};

// One running instance per program folder. The first start holds a lock and listens on a local
// socket named after the folder, both inside a channel folder that only the user can reach
// (platform/private_folder.h); a later start hands its arguments over that socket, prints on
// standard error the lines the running instance sends back, and ends with the exit status it
// sends at the end. Both ends talk only to a peer of their own user.
class InstanceChannel {
  public:
    InstanceChannel(const QString& programFolder, const QString& channelFolder);
    ~InstanceChannel();

    // Whether this start is the folder's running instance. The system drops the lock of a
    // killed instance, so what it left behind never blocks a start. Throws AppError when the
    // lock file is not a plain file of this user.
    bool claim();
    // Hands the arguments to the running instance and waits for its exit status; each line it
    // sends goes to `printLine`. Nothing, after a message, when the instance cannot be reached,
    // goes away without a status, or says nothing for longer than `silenceLimit`. Throws
    // AppError, before anything is sent, when the peer runs under another user or its user
    // cannot be told.
    std::optional<int> handOver(const QStringList& arguments,
                                const std::function<void(const QString&)>& printLine,
                                std::chrono::milliseconds silenceLimit = handOverSilenceLimit);

    QString socketName() const { return name; }

  private:
    QString name;
    std::unique_ptr<ExclusiveFileLock> lock;
};

// The socket of a program folder's channel inside the channel folder.
QString instanceSocketName(const QString& programFolder, const QString& channelFolder);

// Whether the peer of a connected local socket runs under this process's user.
bool peerIsSameUser(qintptr socketDescriptor);

// One hand-over received by the running instance: the handing process's arguments, a way to
// send it lines, and its end with an exit status. Until then it tells the handing process
// every `aliveInterval` that the instance is alive. It goes away when finished or when the
// handing process disconnects.
class HandedRequest : public QObject {
    Q_OBJECT

  public:
    HandedRequest(QLocalSocket* socket, QStringList arguments, QObject* parent,
                  std::chrono::milliseconds aliveInterval = handOverAliveInterval);

    const QStringList& arguments() const { return args; }
    void printLine(const QString& line);
    void finish(int exitStatus);

  private:
    void send(const QByteArray& frame);

    QLocalSocket* socket;
    QStringList args;
    bool finished = false;
    QTimer alive;
};

// The running instance's end of the channel: it listens and hands every request to the handler
// registered for its first argument (the default handler when none is, or there is none).
class InstanceServer : public QObject {
    Q_OBJECT

  public:
    using Handler = std::function<void(HandedRequest&)>;

    explicit InstanceServer(QObject* parent = nullptr);

    // Listens under `name`, replacing a socket left by an instance that no longer runs (the
    // caller holds the folder's lock, so any socket found is stale). A connection from another
    // user is dropped unread.
    bool listen(const QString& name);
    void setHandler(const QString& firstArgument, Handler handler);
    void setDefaultHandler(Handler handler);
    // How often requests say the instance is alive (tests shorten it).
    void setAliveInterval(std::chrono::milliseconds interval) { aliveInterval = interval; }

  private:
    void accept();
    void readArguments(QLocalSocket* socket);
    void dispatch(HandedRequest& request);

    QLocalServer server;
    std::map<QString, Handler> handlers;
    Handler defaultHandler;
    std::chrono::milliseconds aliveInterval = handOverAliveInterval;
};

// The frames sent back to the handing process.
enum class HandOverFrame : qint8 { Line = 0, Exit = 1, Alive = 2 };
