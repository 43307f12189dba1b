// Starts handed to the running instance, in this process: the channel's two ends, the switch
// table, and a "/Backup" that arrives while a run is under way.
#include "gui/form_principal.h"
#include "gui/handed_switches.h"
#include "platform/instance_channel.h"
#include "platform/system_info.h"
#include "support/http_test_server.h"
#include "support/program_folder.h"
#include "support/recorded_dialogs.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QLabel>
#include <QLocalSocket>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// What the handing process saw: the lines it printed and its exit status.
struct HandOverResult {
    QStringList lines;
    std::optional<int> status;
};

// Hands `arguments` over from another thread (as another process would, blocking) while this
// thread runs the running instance's event loop, until the hand-over has ended.
HandOverResult handOver(const QString& programFolder, const QString& channelFolder,
                        const QStringList& arguments) {
    HandOverResult result;
    // A QThread, not a bare thread: Qt then cleans up the thread's socket data when it ends.
    std::unique_ptr<QThread> handing(QThread::create([&] {
        InstanceChannel channel(programFolder, channelFolder);
        result.status =
            channel.handOver(arguments, [&result](const QString& line) { result.lines << line; });
    }));
    QEventLoop loop;
    QObject::connect(handing.get(), &QThread::finished, &loop, &QEventLoop::quit);
    handing->start();
    loop.exec();
    handing->wait();
    return result;
}

class HandedStart : public ::testing::Test {
  protected:
    void TearDown() override {
        form.reset();
        stopDaemonsOf(folder);
    }

    // The running instance: a normal start whose account is a plain folder (an rclone alias;
    // the server address only has to be set), listening for hand-overs.
    void startInstance(const QStringList& folders, const QByteArray& bandwidth = "0") {
        folder.writeFile(
            QStringLiteral("Quorvane.conf"),
            "[Quorvane]\ntype = alias\nremote = " + account.path().toUtf8() +
                "\nurl = http://127.0.0.1:9/\nbandwidth = " + bandwidth +
                "\nurlnotificaciones = " + endpoint.url(QStringLiteral("/aviso")).toUtf8() + "\n");
        QByteArray list;
        for (const QString& f : folders)
            list += f.toUtf8() + "\r\n";
        folder.writeFile(QStringLiteral("Quorvane.lst"), list);
        StartOptions options;
        options.programFolder = folder.path();
        form = std::make_unique<TFormPrincipal>(options);
        form->FormCreate();
        server = std::make_unique<InstanceServer>();
        serveHandedSwitches(*server, *form);
        ASSERT_TRUE(server->listen(socketName()));
    }

    QString socketName() const { return instanceSocketName(folder.path(), channel.path()); }
    HandOverResult handOver(const QStringList& arguments) const {
        return ::handOver(folder.path(), channel.path(), arguments);
    }

    TemporaryProgramFolder folder;
    QTemporaryDir channel; // private to its owner, as the program's channel folder
    QTemporaryDir account;
    QTemporaryDir source;
    LoopbackHttpServer endpoint{
        [](const RecordedRequest&) { return LoopbackHttpServer::reply(200, "OK", "enviado"); }};
    RecordedDialogs dialogs;
    std::unique_ptr<TFormPrincipal> form;
    std::unique_ptr<InstanceServer> server;
};

TEST_F(HandedStart, APlainStartShowsTheWindowAndAnUnknownSwitchDoesTheSame) {
    ASSERT_NO_FATAL_FAILURE(startInstance({}));
    for (const QStringList& arguments : {QStringList{}, QStringList{QStringLiteral("/otro")}}) {
        SCOPED_TRACE(arguments.join(u' ').toStdString());
        form->hide();
        const HandOverResult result = handOver(arguments);
        EXPECT_EQ(result.status, 0);
        EXPECT_TRUE(form->isVisible());
    }
}

TEST_F(HandedStart, ABackupWhileARunIsUnderWayWaitsForThatRunAndStartsNoOther) {
    const QString slow = source.filePath(QStringLiteral("lento"));
    ASSERT_TRUE(QDir().mkpath(slow));
    QFile big(slow + QStringLiteral("/grande.bin"));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    big.write(QByteArray(1200 * 1000, 'x'));
    big.close();
    ASSERT_NO_FATAL_FAILURE(startInstance({slow}, "300k")); // the copy lasts a few seconds
    ASSERT_TRUE(dialogs.errors.empty()) << dialogs.errors.front().toStdString();

    form->BBackup->click();
    ASSERT_TRUE(form->haciendocopia);
    const HandOverResult result = handOver({QStringLiteral("/Backup")});

    EXPECT_EQ(result.status, 0) << result.lines.join(u'\n').toStdString();
    ASSERT_FALSE(result.lines.isEmpty());
    EXPECT_TRUE(result.lines.front().startsWith(QStringLiteral("Ya hay una copia")));
    EXPECT_TRUE(result.lines.join(u'\n').contains(QStringLiteral("1 trabajos, 0 errores")))
        << result.lines.join(u'\n').toStdString();
    EXPECT_EQ(endpoint.requests().size(), 1u) << "one run, one report";
    EXPECT_TRUE(dialogs.errors.empty()) << dialogs.errors.front().toStdString();
}

TEST_F(HandedStart, ABackupOfAFailingRunEndsWithTheRunsErrorStatus) {
    ASSERT_NO_FATAL_FAILURE(startInstance({source.filePath(QStringLiteral("no-existe"))}));

    const HandOverResult result = handOver({QStringLiteral("/Backup")});
    EXPECT_EQ(result.status, static_cast<int>(ExitStatus::JobErrors))
        << result.lines.join(u'\n').toStdString();
    EXPECT_FALSE(form->programEnded()) << "the running instance stays";
}

TEST_F(HandedStart, AVerificationNamesTheDamagedFileAndCopiarDeNuevoMendsIt) {
    const QString folderPath = source.filePath(QStringLiteral("datos"));
    const QString copy = account.path() + u'/' + computerName() + folderPath;
    const auto write = [](const QString& path, const QByteArray& bytes) {
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
               file.write(bytes) == bytes.size();
    };
    ASSERT_TRUE(write(folderPath + QStringLiteral("/igual.txt"), "igual"));
    ASSERT_TRUE(write(copy + QStringLiteral("/igual.txt"), "igual"));
    ASSERT_TRUE(write(folderPath + QStringLiteral("/dañado.txt"), "original"));
    ASSERT_TRUE(write(copy + QStringLiteral("/dañado.txt"), "ORIGINAL"));
    // Each copy carries its original's time (whole seconds, so both sides keep it exactly): the
    // folder's own copy leaves them alone, as a server that keeps no times makes it do. Only a
    // copy sent whatever it sees replaces the damaged one.
    const QDateTime copied =
        QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch() - 3600);
    for (const QString& path : {folderPath, copy})
        for (const QString& name : {QStringLiteral("igual.txt"), QStringLiteral("dañado.txt")}) {
            QFile file(path + u'/' + name);
            ASSERT_TRUE(file.open(QIODevice::ReadWrite));
            ASSERT_TRUE(file.setFileTime(copied, QFileDevice::FileModificationTime));
        }
    ASSERT_NO_FATAL_FAILURE(startInstance({folderPath}));

    const HandOverResult result = handOver(folder.path(), {QStringLiteral("/Verificar")});
    EXPECT_EQ(result.status, static_cast<int>(ExitStatus::JobErrors))
        << result.lines.join(u'\n').toStdString();
    EXPECT_TRUE(result.lines.contains(QStringLiteral("Contenido distinto: ") + folderPath +
                                      QStringLiteral("/dañado.txt")))
        << result.lines.join(u'\n').toStdString();
    EXPECT_TRUE(form->LVerificar->text().contains(QStringLiteral("1 diferencias")))
        << form->LVerificar->text().toStdString();
    ASSERT_FALSE(form->BCopiarDeNuevo->isHidden());

    form->BCopiarDeNuevo->click();
    ASSERT_TRUE(form->haciendocopia);
    QEventLoop loop;
    QObject::connect(form.get(), &TFormPrincipal::runEnded, &loop, &QEventLoop::quit);
    loop.exec();
    QFile mended(copy + QStringLiteral("/dañado.txt"));
    ASSERT_TRUE(mended.open(QIODevice::ReadOnly));
    EXPECT_EQ(mended.readAll(), "original") << "sent again though its size and time matched";
    EXPECT_TRUE(form->BCopiarDeNuevo->isHidden());

    form->BVerificar->click();
    EXPECT_TRUE(form->LVerificar->text().contains(QStringLiteral("0 diferencias")))
        << form->LVerificar->text().toStdString();
    EXPECT_TRUE(dialogs.errors.empty()) << dialogs.errors.front().toStdString();
}

TEST_F(HandedStart, AnInstanceThatGoesAwayWithoutAStatusGivesNoStatus) {
    InstanceServer silent;
    ASSERT_TRUE(silent.listen(socketName()));
    // The request goes with its connection: closing it unanswered is an instance gone away.
    silent.setDefaultHandler([](HandedRequest& request) {
        auto* connection = qobject_cast<QLocalSocket*>(request.parent());
        QTimer::singleShot(0, connection, [connection] { connection->disconnectFromServer(); });
    });
    const HandOverResult result = handOver({QStringLiteral("/Backup")});
    EXPECT_FALSE(result.status.has_value());
    EXPECT_EQ(result.lines.size(), 1);
}

} // namespace
