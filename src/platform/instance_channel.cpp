/*
 * Lets a later start of the program pass its arguments to the one already running and end with
 * that one's exit status. claim() settles by a lock which side a process is on; the losing side
 * calls handOver(), which connects, checks the peer's user, sends the argument list and reads
 * frames until an Exit frame comes. On the other side InstanceServer reads the list and dispatches
 * a HandedRequest, which sends Line and Alive frames and ends with finish(). Both sides share one
 * frame layout, a qint8 kind and then its payload, so the writers and readFrame() must change
 * together.
 */
#include "platform/instance_channel.h"

#include "common/errors.h"
#include "platform/file_lock.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QDir>
#include <QLocalSocket>
#include <QThread>

#include <chrono>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The running instance listens as soon as it holds the lock, but a start that has just taken
// it may not be listening yet.
constexpr int connectAttempts = 50;
// A refused connection can fail at once, so the pause also spaces the attempts: 50 pauses of 200
// ms give the other side about 10 seconds to start listening, or about 20 when each wait runs out
// too.
constexpr int connectPauseMs = 200;

// One complete frame from the running instance, or nothing while it has not fully arrived.
struct Frame {
    HandOverFrame kind;
    QString line;
    qint32 status = 0;
};

// Either a whole frame is consumed or none of it: when bytes are missing, commitTransaction() puts
// back those already read, and the next call starts again at the kind byte. An Alive frame is that
// byte alone.
std::optional<Frame> readFrame(QDataStream& in) {
    in.startTransaction();
    qint8 kind = 0;
    Frame frame;
    in >> kind;
    frame.kind = static_cast<HandOverFrame>(kind);
    if (frame.kind == HandOverFrame::Exit)
        in >> frame.status;
    else if (frame.kind == HandOverFrame::Line)
        in >> frame.line;
    if (!in.commitTransaction())
        return std::nullopt;
    return frame;
}

} // namespace

// "/opt/q/" and "/opt/q" give the same name, as cleanPath() drops the trailing slash. Twenty hex
// digits of the hash keep the added part short however long the program folder is, since a Unix
// socket path must fit in about a hundred bytes.
QString instanceSocketName(const QString& programFolder, const QString& channelFolder) {
    const QByteArray folder = QDir::cleanPath(QDir(programFolder).absolutePath()).toUtf8();
    const QByteArray hash = QCryptographicHash::hash(folder, QCryptographicHash::Sha256).toHex();
    return channelFolder + QStringLiteral("/quorvane-") + QString::fromLatin1(hash.left(20));
}

// The kernel reports the peer's user, not the peer itself. A failed query or a negative descriptor
// counts as a different user.
bool peerIsSameUser(qintptr socketDescriptor) {
    ucred peer{};
    socklen_t size = sizeof peer;
    return socketDescriptor >= 0 &&
           ::getsockopt(int(socketDescriptor), SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 &&
           size == sizeof peer && peer.uid == ::geteuid();
}

InstanceChannel::InstanceChannel(const QString& programFolder, const QString& channelFolder)
    : name(instanceSocketName(programFolder, channelFolder)) {}

// Defined here because unique_ptr needs the complete ExclusiveFileLock, which the header only
// declares.
InstanceChannel::~InstanceChannel() = default;

bool InstanceChannel::claim() {
    lock = ExclusiveFileLock::tryFor(name + QStringLiteral(".lock"), std::chrono::milliseconds(0));
    return lock != nullptr;
}

std::optional<int> InstanceChannel::handOver(const QStringList& arguments,
                                             const std::function<void(const QString&)>& printLine,
                                             std::chrono::milliseconds silenceLimit) {
    QLocalSocket socket;
    for (int attempt = 0; attempt < connectAttempts; ++attempt) {
        socket.connectToServer(name);
        if (socket.waitForConnected(connectPauseMs))
            break;
        QThread::msleep(connectPauseMs);
    }
    if (socket.state() != QLocalSocket::ConnectedState) {
        printLine(
            QStringLiteral("Quorvane ya está en marcha para esta carpeta, pero no responde."));
        return std::nullopt;
    }
    if (!peerIsSameUser(socket.socketDescriptor()))
        throw AppError(QStringLiteral("quien escucha en %1 no es de este usuario").arg(name));
    QDataStream out(&socket);
    out << arguments;
    socket.flush();

    QDataStream in(&socket);
    // The silence limit runs anew after each arrival of data, not from the start of the hand-over;
    // an Alive frame has no other effect than that.
    for (;;) {
        while (const std::optional<Frame> frame = readFrame(in)) {
            if (frame->kind == HandOverFrame::Exit)
                return frame->status;
            if (frame->kind == HandOverFrame::Line)
                printLine(frame->line);
        }
        // Every complete frame is read: what is left is a frame cut short by a lost peer.
        if (socket.waitForReadyRead(static_cast<int>(silenceLimit.count())))
            continue;
        // A failed wait with the connection still up means the limit passed; the default of 90000
        // ms is reported as 90 seconds. Otherwise the connection ended without an Exit frame.
        if (socket.state() == QLocalSocket::ConnectedState) {
            printLine(
                QStringLiteral("La copia de Quorvane en marcha no da señales desde hace %1 "
                               "segundos; se deja de esperar.")
                    .arg(std::chrono::duration_cast<std::chrono::seconds>(silenceLimit).count()));
            return std::nullopt;
        }
        printLine(QStringLiteral("La copia de Quorvane en marcha ha terminado sin dar su "
                                 "resultado."));
        return std::nullopt;
    }
}

HandedRequest::HandedRequest(QLocalSocket* socket, QStringList arguments, QObject* parent,
                             std::chrono::milliseconds aliveInterval)
    : QObject(parent), socket(socket), args(std::move(arguments)) {
    alive.setInterval(aliveInterval);
    connect(&alive, &QTimer::timeout, this, [this] {
        QByteArray frame;
        QDataStream(&frame, QIODevice::WriteOnly) << static_cast<qint8>(HandOverFrame::Alive);
        send(frame);
    });
    // The timer fires only while this thread's event loop runs, so a hung instance falls silent
    // and the handing process can give up.
    alive.start();
}

void HandedRequest::send(const QByteArray& frame) {
    if (finished)
        return;
    socket->write(frame);
    socket->flush();
}

void HandedRequest::printLine(const QString& line) {
    QByteArray frame;
    QDataStream(&frame, QIODevice::WriteOnly) << static_cast<qint8>(HandOverFrame::Line) << line;
    send(frame);
}

void HandedRequest::finish(int exitStatus) {
    if (finished)
        return;
    QByteArray frame;
    // readFrame() expects exactly these widths: status 3 goes out as the byte 1 followed by 0, 0,
    // 0, 3.
    QDataStream(&frame, QIODevice::WriteOnly)
        << static_cast<qint8>(HandOverFrame::Exit) << static_cast<qint32>(exitStatus);
    // This must come before the flag is set, since send() drops everything once `finished` is
    // true.
    send(frame);
    finished = true;
    alive.stop();
    // Pending bytes are written before the connection closes, also when the program is ending.
    socket->waitForBytesWritten(1000);
    // For a request made by InstanceServer, the disconnection schedules the deletion of the socket
    // and of this object, its child, so a handler must not keep the request after finish().
    socket->disconnectFromServer();
}

InstanceServer::InstanceServer(QObject* parent) : QObject(parent) {
    connect(&server, &QLocalServer::newConnection, this, &InstanceServer::accept);
}

bool InstanceServer::listen(const QString& name) {
    // A leftover socket file would make listen() fail because the address is in use.
    QLocalServer::removeServer(name);
    server.setSocketOptions(QLocalServer::UserAccessOption);
    return server.listen(name);
}

void InstanceServer::setHandler(const QString& firstArgument, Handler handler) {
    handlers[firstArgument] = std::move(handler);
}

void InstanceServer::setDefaultHandler(Handler handler) {
    defaultHandler = std::move(handler);
}

void InstanceServer::accept() {
    while (QLocalSocket* socket = server.nextPendingConnection()) {
        if (!peerIsSameUser(socket->socketDescriptor())) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readArguments(socket); });
        // Bytes that came before readyRead was connected may raise no further signal, so they are
        // read here.
        readArguments(socket);
    }
}

void InstanceServer::readArguments(QLocalSocket* socket) {
    if (socket->findChild<HandedRequest*>())
        return; // one hand-over per connection; anything after it is ignored
    QDataStream in(socket);
    // A list that has arrived only in part is put back, and the next readyRead tries again from
    // its start.
    in.startTransaction();
    QStringList arguments;
    in >> arguments;
    if (!in.commitTransaction())
        return;
    // The request lives as long as its connection.
    auto* request = new HandedRequest(socket, arguments, socket, aliveInterval);
    dispatch(*request);
}

// The reference stays valid after this returns, so a handler may finish the request later, but
// only while the connection lasts.
void InstanceServer::dispatch(HandedRequest& request) {
    const QString first = request.arguments().value(0);
    const auto handler = handlers.find(first);
    if (handler != handlers.end())
        handler->second(request);
    else if (defaultHandler)
        defaultHandler(request);
    else
        request.finish(0);
}
