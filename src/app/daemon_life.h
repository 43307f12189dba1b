#pragma once

#include "rc/daemon_port.h"
#include "rc/rclone_rc.h"

#include <QString>
#include <chrono>
#include <optional>

// Where and how the program's daemon runs.
struct DaemonPlace {
    QString programFolder; // with a trailing "/": the daemon's executable sits beside the program
    QString filesFolder;   // with a trailing "/": its settings, credentials, port and log
    QString settingsFile;
    QString exclude; // the exclusion pattern the daemon is started with
    // Given rather than chosen (tests and tools give a free one, so they never meet the user's
    // daemon); empty: the default port, or the one kept beside the files.
    std::optional<int> port;
    // This start could not reach the running instance and goes on by itself: a daemon found on
    // the port may be that instance's, so it is left alone and this start uses a port of its
    // own, kept nowhere.
    bool alone = false;
    std::chrono::milliseconds startLimit{30000};
    RcTimeLimits timeLimits;
};

// The life of the program's daemon: started on a port of ours with fresh credentials, and
// stopped only when proven ours. It points the client it is given at the daemon.
class DaemonLife {
  public:
    explicit DaemonLife(TRcloneRC& rclone) : rclone(rclone) {}

    // Our daemon on our port and answering: an idle one an earlier start left there is
    // stopped and a fresh one started; a busy one serves with the credentials it was started
    // with. Throws DaemonUnavailableError when none answers.
    void connect(const DaemonPlace& place, bool visible);
    // Starts a daemon (a lost one's successor); one that never answered is ended. A port that
    // someone else takes is replaced by a free one at once, a few times. Throws
    // DaemonUnavailableError.
    void start(bool visible);
    // Stops the daemon on our port when it is ours and idle; left running when busy, or when it
    // cannot be asked or is not ours.
    void stopWhenIdle();
    // The program is told to end: our daemon stops whatever it runs.
    void stop();

  private:
    void startOnPort(bool visible);
    // False when a daemon stays on the port.
    bool stopWhenIdle(const PortHolder& holder);

    TRcloneRC& rclone;
    DaemonPlace place;
};
