#pragma once

#include "backup/report_delivery.h"

#include <QObject>
#include <QStringList>

#include <condition_variable>
#include <functional>
#include <list>
#include <memory>
#include <mutex>

class QThread;
class QTimer;

// Where run reports go: the notification endpoint (none when empty), the account's user named
// in each, and the file of reports kept until delivered.
struct ReportAddress {
    QString url;
    QString user;
    QString keptFile;
};

// The run reports on their way out. Every post runs off the caller's thread (a silent endpoint
// may hold one for half a minute), so the window and the tray answer throughout; what a
// delivery ends with comes back on the caller's thread.
class ReportOutbox : public QObject {
    Q_OBJECT

  public:
    using Done = std::function<void(const DeliveryResult&)>;

    explicit ReportOutbox(QObject* parent = nullptr);
    // Stops the pauses and waits for any post under way; nothing is handed back then.
    ~ReportOutbox() override;

    // Keeps the report before its first try, then posts it (and any kept before it); with
    // `retry` a failed try is repeated for a while (nobody can try later). `done` gets the
    // result, at once when no endpoint is set (delivered).
    void deliver(const QString& report, const ReportAddress& to, bool retry, Done done);
    // Keeps the report for a later try, posting nothing (a run with no time left).
    DeliveryResult keep(const QString& report, const ReportAddress& to);
    // The program ends: pauses between tries end at once, the tries under way are waited for
    // (each is bounded) and their `done` run now.
    void settle();

    // Kept reports are tried again quietly every `interval`, at the address `to` gives then;
    // a damaged file set aside meanwhile is told through `noticesFound`.
    void startQuietRetries(std::chrono::milliseconds interval, std::function<ReportAddress()> to);
    void retryKeptReports();

  Q_SIGNALS:
    void pendingChanged(qsizetype count);
    void noticesFound(const QStringList& notices);

  private:
    struct Delivery {
        std::unique_ptr<QThread> worker;
        DeliveryResult result; // written by the worker, read once it has finished
        Done done;
        QString keptFile;
    };
    void finish(std::list<Delivery>::iterator delivery);
    // How many reports wait in `keptFile`, said through `pendingChanged`.
    qsizetype announcePending(const QString& keptFile);
    // A pause between tries; false when the program is ending meanwhile.
    bool pauseUnlessEnding(std::chrono::milliseconds pause);

    std::list<Delivery> deliveries;
    std::unique_ptr<QThread> quietTry;
    QStringList quietNotices; // written by the quiet try, read once it has finished
    QString quietKeptFile;
    QTimer* quietTimer = nullptr;
    std::function<ReportAddress()> quietAddress;

    std::mutex endingMutex;
    std::condition_variable endingChanged;
    bool ending = false;
};
