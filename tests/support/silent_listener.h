#pragma once

#include <QString>
#include <vector>

// A loopback port that never answers. Open: connections are taken (by the system) and then
// nothing is ever read or written, so a client waits for a reply. Full: the queue of waiting
// connections is filled first, so a further client cannot even connect.
class SilentListener {
  public:
    enum Mode { Open, Full };
    explicit SilentListener(Mode mode = Open);
    ~SilentListener();
    SilentListener(const SilentListener&) = delete;
    SilentListener& operator=(const SilentListener&) = delete;

    int port() const { return boundPort; }
    QString url(const QString& path) const; // "http://127.0.0.1:<port>" + path

  private:
    int listenSocket = -1;
    int boundPort = 0;
    std::vector<int> queued; // connections that fill the queue in Full mode
};
