#include "support/silent_listener.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace {

sockaddr_in loopback(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

} // namespace

SilentListener::SilentListener(Mode mode) {
    listenSocket = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = loopback(0);
    socklen_t size = sizeof address;
    // Open takes many connections (a client that tries again connects again); Full listens
    // with backlog 0, so the system queues a single connection and one or two fill it.
    if (listenSocket < 0 ||
        ::bind(listenSocket, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        ::listen(listenSocket, mode == Full ? 0 : 64) != 0 ||
        ::getsockname(listenSocket, reinterpret_cast<sockaddr*>(&address), &size) != 0)
        throw std::runtime_error("cannot listen on loopback");
    boundPort = ntohs(address.sin_port);
    if (mode == Open)
        return;
    // Connections complete at once while the queue has room; the first that does not shows it
    // is full (the system now drops new connection requests).
    for (int i = 0; i < 16; ++i) {
        const int client = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        const sockaddr_in target = loopback(boundPort);
        const int result =
            ::connect(client, reinterpret_cast<const sockaddr*>(&target), sizeof target);
        queued.push_back(client);
        if (result != 0 && errno == EINPROGRESS)
            return;
    }
    throw std::runtime_error("the listen queue did not fill");
}

SilentListener::~SilentListener() {
    for (const int client : queued)
        ::close(client);
    ::close(listenSocket);
}

QString SilentListener::url(const QString& path) const {
    return QStringLiteral("http://127.0.0.1:%1").arg(boundPort) + path;
}
