#pragma once

#include <QObject>

class QSocketNotifier;

// SIGTERM, SIGINT and SIGHUP (a logout or a shutdown, Ctrl+C, a closed terminal) delivered as a
// Qt signal on the event loop of the thread that made this object, so the program ends through
// its own close instead of where the signal struck. The signal handler only writes the
// signal's number into a socket pair, the one thing that is safe there. One per program; the
// default actions come back when it goes.
class TerminationSignals : public QObject {
    Q_OBJECT

  public:
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

  Q_SIGNALS:
    void received(int signalNumber);

  private:
    void readSignals();

    QSocketNotifier* notifier = nullptr;
};
