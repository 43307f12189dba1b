// A report the window could not deliver: kept, a note on "Estado", and quiet tries until it
// is delivered.
#include "form_fixture.h"

#include "devtools/loopback_port.h"
#include "support/http_test_server.h"
#include "support/scoped_environment.h"

#include <QLabel>
#include <QTest>

namespace {

class PendingReportOnTheWindow : public FormTest {
  protected:
    void SetUp() override {
        openForm();
        form->configuracion.urlnotificaciones =
            QStringLiteral("http://127.0.0.1:%1/mails/sendmail.php").arg(port);
    }
    QLabel& note() const { return control<QLabel>("LabelInformePendiente"); }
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
    const DeliveryResult first = form->sendNotification(QStringLiteral("primero\r\n"));
    EXPECT_FALSE(first.delivered);
    EXPECT_TRUE(first.error.startsWith(QStringLiteral("Error al enviar la notificación: ")))
        << first.error.toStdString();
    EXPECT_FALSE(note().isHidden());
    EXPECT_EQ(note().text(),
              QStringLiteral("Hay un informe pendiente de enviar; se reintenta cada minuto."));

    EXPECT_FALSE(form->sendNotification(QStringLiteral("segundo\r\n")).delivered);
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
    form->configuracion.urlnotificaciones.clear();
    EXPECT_TRUE(form->sendNotification(QStringLiteral("informe\r\n")).delivered);
    EXPECT_TRUE(reportErrors().empty());
    EXPECT_TRUE(note().isHidden());
}

} // namespace
