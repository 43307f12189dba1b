// A report the window could not deliver: kept, a note on "Estado", and quiet tries until it
// is delivered; and a window that answers while a post waits.
#include "form_fixture.h"

#include "devtools/loopback_port.h"
#include "support/http_test_server.h"
#include "support/scoped_environment.h"
#include "support/silent_listener.h"

#include <QAction>
#include <QLabel>
#include <QTest>
#include <QTimer>

#include <optional>

namespace {

class PendingReportOnTheWindow : public FormTest {
  protected:
    void SetUp() override {
        openForm();
        program->configuracion.urlnotificaciones =
            QStringLiteral("http://127.0.0.1:%1/mails/sendmail.php").arg(port);
    }
    QLabel& note() const { return control<QLabel>("LabelInformePendiente"); }
    // One report through the window's outbox, waited for with the window's events running.
    DeliveryResult deliver(const QString& report) {
        std::optional<DeliveryResult> result;
        program->reportOutbox.deliver(report, program->reportAddress(), false,
                                      [&result](const DeliveryResult& ended) { result = ended; });
        EXPECT_TRUE(QTest::qWaitFor([&result] { return result.has_value(); }, 20000));
        return result.value_or(DeliveryResult{});
    }
    // The errors about the report (the window's tick also reports that no daemon answers).
    std::vector<QString> reportErrors() const {
        std::vector<QString> found;
        for (const QString& error : dialogs.errors)
            if (error.startsWith(QStringLiteral("Error al enviar la notificación: ")))
                found.push_back(error);
        return found;
    }

    // Quiet tries every 150 ms in place of every minute.
    const ScopedEnvironment quick{"QUORVANE_REPORT_RETRY_MS", "300"};
    const int port = freeLoopbackPort();
};

TEST_F(PendingReportOnTheWindow, KeptAtOnceThenDeliveredQuietlyInOrder) {
    const DeliveryResult first = deliver(QStringLiteral("primero\r\n"));
    EXPECT_FALSE(first.delivered);
    EXPECT_TRUE(first.error.startsWith(QStringLiteral("Error al enviar la notificación: ")))
        << first.error.toStdString();
    EXPECT_FALSE(note().isHidden());
    EXPECT_EQ(note().text(),
              QStringLiteral("Hay un informe pendiente de enviar; se reintenta cada minuto."));

    EXPECT_FALSE(deliver(QStringLiteral("segundo\r\n")).delivered);
    EXPECT_EQ(note().text(),
              QStringLiteral("Hay 2 informes pendientes de enviar; se reintenta cada minuto."));

    QTest::qWait(500); // quiet tries against the endpoint still down
    EXPECT_TRUE(reportErrors().empty()) << "the quiet tries say nothing";

    LoopbackHttpServer endpoint(
        [](const RecordedRequest&) { return LoopbackHttpServer::reply(200, "OK", "enviado"); },
        port);
    ASSERT_TRUE(QTest::qWaitFor([this] { return note().isHidden(); }, 20000));
    const std::vector<RecordedRequest> posts = endpoint.requests();
    ASSERT_EQ(posts.size(), 2u);
    EXPECT_TRUE(posts[0].body.contains("message=primero")) << posts[0].body.toStdString();
    EXPECT_TRUE(posts[1].body.contains("message=segundo")) << posts[1].body.toStdString();
    EXPECT_TRUE(reportErrors().empty());
}

TEST_F(PendingReportOnTheWindow, NoEndpointCountsAsDelivered) {
    program->configuracion.urlnotificaciones.clear();
    EXPECT_TRUE(deliver(QStringLiteral("informe\r\n")).delivered);
    EXPECT_TRUE(reportErrors().empty());
    EXPECT_TRUE(note().isHidden());
}

// A post to an endpoint that takes the connection and never answers waits half a minute; the
// window's events run meanwhile.
class SilentEndpoint : public FormTest {
  protected:
    void SetUp() override {
        openForm();
        program->configuracion.urlnotificaciones =
            endpoint->url(QStringLiteral("/mails/sendmail.php"));
    }
    std::unique_ptr<SilentListener> endpoint = std::make_unique<SilentListener>();
};

TEST_F(SilentEndpoint, TheTraysShowOpensTheWindowWhileThePostWaits) {
    std::optional<DeliveryResult> result;
    program->reportOutbox.deliver(QStringLiteral("informe\r\n"), program->reportAddress(), false,
                                  [&result](const DeliveryResult& ended) { result = ended; });
    form->hide(); // as in the tray between runs (a start without a tray shows it)
    QTimer::singleShot(0, controlNamed<QAction>(*form, "Mostrar1"), &QAction::trigger);
    EXPECT_TRUE(QTest::qWaitFor([this] { return form->isVisible(); }, 2000));
    EXPECT_FALSE(result.has_value()) << "the window answered while the post still waited";

    endpoint.reset(); // the connection is dropped: the post ends, and the report stays kept
    ASSERT_TRUE(QTest::qWaitFor([&result] { return result.has_value(); }, 20000));
    EXPECT_FALSE(result->delivered);
    EXPECT_EQ(PendingReports(program->reportAddress().keptFile).count(), 1);
}

} // namespace
