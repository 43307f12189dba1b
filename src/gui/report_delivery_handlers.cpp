// Handing the run report to the notification endpoint, and keeping it when that fails: the
// policy and the kept reports live in report_delivery and pending_reports.
#include "backup/notification.h"
#include "backup/report_delivery.h"
#include "gui/form_principal.h"
#include "platform/dialogs.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QLabel>
#include <QThread>
#include <QTimer>
#include <memory>

// The quiet tries of kept reports run off the window's thread (a silent endpoint may hold a
// post for a minute); the one under way is waited for when the window goes.
class QuietReportRetries : public QObject {
  public:
    using QObject::QObject;
    ~QuietReportRetries() override {
        if (worker)
            worker->wait();
    }
    std::unique_ptr<QThread> worker;
    QStringList notices; // written by the worker, read after it has finished
};

namespace {

DeliveryResult delivered() {
    DeliveryResult result;
    result.delivered = true;
    return result;
}

// A quiet try holds the kept reports' lock while it posts: no longer than a try of a run.
PendingReports::Post posterTo(const QString& url) {
    const std::chrono::milliseconds limit = retryPolicyFromEnvironment().tryLimit;
    return [url, limit](const QByteArray& form) { postNotificationForm(url, form, limit); };
}

} // namespace

DeliveryResult TFormPrincipal::sendNotification(const QString& report) {
    const QString url = configuracion.urlnotificaciones;
    if (url.isEmpty())
        return delivered(); // no endpoint: nothing to deliver
    PendingReports kept(PendingReports::fileIn(configuracion.ruta));
    // Unattended, nobody can try again later in this run: keep trying for a while. With a
    // window, one try now and the quiet tries after it.
    QElapsedTimer clock;
    clock.start();
    const DeliveryResult result = keepAndDeliver(
        kept, buildNotificationForm(configuracion.usuario, report),
        [url](const QByteArray& form, std::chrono::milliseconds limit) {
            postNotificationForm(url, form, limit);
        },
        retryPolicyFromEnvironment(), options.unattendedBackup(),
        {[&clock] { return std::chrono::milliseconds(clock.elapsed()); },
         [this](std::chrono::milliseconds pause) { return pauseUnlessEnding(pause); }});
    showPendingReports();
    return result;
}

DeliveryResult TFormPrincipal::keepReport(const QString& report) {
    PendingReports kept(PendingReports::fileIn(configuracion.ruta));
    DeliveryResult result;
    try {
        kept.keep(buildNotificationForm(configuracion.usuario, report));
    } catch (const AppError& error) {
        result.error = error.message();
    }
    result.notices = kept.takeNotices();
    return result;
}

// The pause lets the program hear that it must end (a logout): the end of the program quits
// every event loop, this one included.
bool TFormPrincipal::pauseUnlessEnding(std::chrono::milliseconds pause) {
    if (ended)
        return false;
    QEventLoop loop;
    QTimer::singleShot(pause, &loop, &QEventLoop::quit);
    loop.exec();
    return !ended;
}

void TFormPrincipal::startPendingReportRetries() {
    quietReportRetries = new QuietReportRetries(this);
    auto* timer = new QTimer(quietReportRetries);
    timer->setInterval(retryPolicyFromEnvironment().quietInterval);
    connect(timer, &QTimer::timeout, this, [this] { retryPendingReports(); });
    timer->start();
    retryPendingReports();
}

void TFormPrincipal::retryPendingReports() {
    const qsizetype pending = showPendingReports();
    const QString url = configuracion.urlnotificaciones;
    const QString file = PendingReports::fileIn(configuracion.ruta);
    if (quietReportRetries->worker || url.isEmpty() || pending == 0)
        return;
    QuietReportRetries* retries = quietReportRetries;
    retries->worker.reset(QThread::create([retries, url, file] {
        PendingReports kept(file);
        try {
            kept.deliverAll(posterTo(url));
        } catch (const std::exception&) {
            // Quiet: the error was shown when the report was kept; the next tick tries again.
        }
        retries->notices = kept.takeNotices();
    }));
    connect(retries->worker.get(), &QThread::finished, this, [this, retries] {
        retries->worker.reset();
        for (const QString& notice : std::exchange(retries->notices, {}))
            showError(notice);
        showPendingReports();
    });
    retries->worker->start();
}

qsizetype TFormPrincipal::showPendingReports() {
    const qsizetype count = PendingReports(PendingReports::fileIn(configuracion.ruta)).count();
    LabelInformePendiente->setVisible(count > 0);
    LabelInformePendiente->setText(
        count == 1
            ? QStringLiteral("Hay un informe pendiente de enviar; se reintenta cada minuto.")
            : QStringLiteral("Hay %1 informes pendientes de enviar; se reintenta cada minuto.")
                  .arg(count));
    return count;
}
