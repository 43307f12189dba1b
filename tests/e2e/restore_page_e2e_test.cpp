// The "Restaurar" page on the real daemon (on a loopback port of its own) and a WebDAV
// account: the tree as the account holds it, and restores of a file and a folder that run as
// jobs of their own on "Estado", apart from any backup run.
#include "backup_program.h"

#include "devtools/rclone_daemon.h"
#include "devtools/window_controls.h"
#include "gui/form_principal.h"
#include "platform/system_info.h"
#include "stats/number_format.h"
#include "support/recorded_dialogs.h"

#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <memory>

namespace {

constexpr int copyLimitMs = 60000;

class RestorePage : public ::testing::Test {
  protected:
    // The window's controls this fixture's tests use most, by their names.
    QLabel* LRestaurar() const { return controlNamed<QLabel>(*form, "LRestaurar"); }
    QTreeWidget* TVRestaurar() const { return controlNamed<QTreeWidget>(*form, "TVRestaurar"); }
    QTabWidget* PageControl1() const { return controlNamed<QTabWidget>(*form, "PageControl1"); }
    QListWidget* LVTrabajos() const { return controlNamed<QListWidget>(*form, "LVTrabajos"); }
    QPushButton* BRestaurar() const { return controlNamed<QPushButton>(*form, "BRestaurar"); }

    void SetUp() override {
        ASSERT_TRUE(source.isValid());
        ASSERT_TRUE(target.isValid());
        ASSERT_FALSE(computerName().isEmpty());
        tree = source.filePath(QStringLiteral("Fotos"));
        account.emplace(accountUser, accountPassword);
        const QString copied = backedUpFolder(*account, tree);
        ASSERT_TRUE(writeTreeFile(copied + QStringLiteral("/nota.txt"), "nota copiada"));
        ASSERT_TRUE(writeTreeFile(copied + QStringLiteral("/viaje/playa.jpg"), randomBytes(70001)));
        ASSERT_TRUE(writeTreeFile(copied + QStringLiteral("/viaje/río.jpg"), randomBytes(3000)));
        ASSERT_TRUE(writeTreeFile(account->root() + QStringLiteral("OTRO-PC/datos/x.txt"), "x"));
        ASSERT_TRUE(account->start());

        folder.writeFile(QStringLiteral("Quorvane.conf"),
                         accountSettings(*account, QStringLiteral("http://127.0.0.1:9/")));
        daemonOptions.configPath = folder.file(QStringLiteral("Quorvane.conf"));
        daemon = std::make_unique<RcloneDaemon>(daemonOptions);
        ASSERT_NO_THROW(daemon->start());

        StartOptions options;
        options.programFolder = folder.path();
        options.trayAvailable = false;
        // Not started: the ticks are driven by the test, so none runs before the client is in
        // place.
        form.reset(); // a window made before shows the program it was made for
        program = std::make_unique<Program>(options);
        form = std::make_unique<TFormPrincipal>(*program);
        program->configuracion.ruta = folder.path();
        program->configuracion.cargarConfiguracion();
        program->rclone = daemon->client();
        QObject::connect(program.get(), &Program::runEnded, [this] { ++runsEnded; });
        QObject::connect(program.get(), &Program::restoreEnded,
                         [this](const QString& path, bool success, const QString&) {
                             restoresEnded << (success ? "ok " : "failed ") + path;
                         });
    }

    void TearDown() override {
        form.reset();
        program.reset();
        if (daemon)
            daemon->stop();
    }

    void openPage() {
        PageControl1()->setCurrentWidget(controlNamed<QWidget>(*form, "TSRestaurar"));
    }

    // The item under `parent` (the top level when null) named `name`, opened when asked (and
    // left as it is otherwise).
    QTreeWidgetItem* child(QTreeWidgetItem* parent, const QString& name, bool open = true) {
        const int count = parent ? parent->childCount() : TVRestaurar()->topLevelItemCount();
        for (int i = 0; i < count; ++i) {
            QTreeWidgetItem* item = parent ? parent->child(i) : TVRestaurar()->topLevelItem(i);
            if (item->text(0) == name) {
                if (open)
                    item->setExpanded(true);
                return item;
            }
        }
        return nullptr;
    }

    QStringList names(QTreeWidgetItem* parent) const {
        QStringList result;
        for (int i = 0; i < parent->childCount(); ++i)
            result << parent->child(i)->text(0);
        return result;
    }

    // The item of the backed-up folder: this computer, then each part of its local path.
    QTreeWidgetItem* treeItem() {
        QTreeWidgetItem* item = child(nullptr, computerName());
        for (const QString& part : tree.split(u'/', Qt::SkipEmptyParts))
            if (item)
                item = child(item, part);
        return item;
    }

    // Restores the item into the target folder as the user does it.
    void restoreInto(QTreeWidgetItem* item, const QString& into) {
        TVRestaurar()->setCurrentItem(item);
        dialogs.folderAnswers.push_back(into);
        BRestaurar()->click();
    }

    // Lets the ticks run until the page tells the restore's end.
    bool waitForRestoreEnd() {
        return waitUntil(
            [&] {
                form->Timer1Timer();
                return !LRestaurar()->text().startsWith(QStringLiteral("Restaurando"));
            },
            copyLimitMs);
    }

    QTemporaryDir source;
    QTemporaryDir target;
    QString tree;
    std::optional<WebDavServer> account;
    TemporaryProgramFolder folder;
    RcloneDaemonOptions daemonOptions;
    std::unique_ptr<RcloneDaemon> daemon;
    RecordedDialogs dialogs;
    std::unique_ptr<Program> program;
    std::unique_ptr<TFormPrincipal> form;
    int runsEnded = 0;
    QStringList restoresEnded;
};

TEST_F(RestorePage, TreeShowsTheComputersAndLoadsFoldersWhenOpened) {
    const int page = PageControl1()->indexOf(controlNamed<QWidget>(*form, "TSRestaurar"));
    EXPECT_EQ(PageControl1()->tabText(page), QStringLiteral("Restaurar"));
    EXPECT_GT(page, PageControl1()->indexOf(controlNamed<QWidget>(*form, "TSEstado")));
    EXPECT_EQ(TVRestaurar()->topLevelItemCount(), 0) << "the account is read on opening";
    openPage();
    ASSERT_EQ(TVRestaurar()->topLevelItemCount(), 2) << LRestaurar()->text().toStdString();
    QTreeWidgetItem* self = child(nullptr, computerName(), false);
    ASSERT_TRUE(self);
    EXPECT_TRUE(self->isExpanded()) << "this computer's folder is opened";
    EXPECT_GT(self->childCount(), 0);
    QTreeWidgetItem* other = child(nullptr, QStringLiteral("OTRO-PC"), false);
    ASSERT_TRUE(other);
    EXPECT_FALSE(other->isExpanded());
    EXPECT_EQ(other->childCount(), 0) << "a folder is read only when opened";

    QTreeWidgetItem* fotos = treeItem();
    ASSERT_TRUE(fotos);
    EXPECT_EQ(names(fotos), (QStringList{"viaje", "nota.txt"})) << "folders first";
    QTreeWidgetItem* nota = child(fotos, QStringLiteral("nota.txt"), false);
    EXPECT_EQ(nota->text(1), formatBytes(12));
    const QFileInfo served(backedUpFolder(*account, tree) + QStringLiteral("/nota.txt"));
    EXPECT_EQ(nota->text(2), served.lastModified().toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")));
    QTreeWidgetItem* viaje = child(fotos, QStringLiteral("viaje"));
    EXPECT_EQ(names(viaje), (QStringList{"playa.jpg", "río.jpg"}));
    EXPECT_EQ(viaje->text(1), QString()) << "a folder shows no size";
    EXPECT_TRUE(dialogs.errors.empty());
}

TEST_F(RestorePage, FileAndFolderComeBackAsJobsOfTheirOwnNeverOverwriting) {
    openPage();
    QTreeWidgetItem* fotos = treeItem();
    ASSERT_TRUE(fotos);
    const QString copied = backedUpFolder(*account, tree);

    // A single file into an empty folder.
    restoreInto(child(fotos, QStringLiteral("nota.txt"), false), target.path());
    ASSERT_EQ(LVTrabajos()->count(), 1);
    const QString filePath = computerName() + tree + QStringLiteral("/nota.txt");
    EXPECT_EQ(LVTrabajos()->item(0)->text(), QStringLiteral("Restaurando ") + filePath);
    ASSERT_TRUE(waitForRestoreEnd()) << LRestaurar()->text().toStdString();
    EXPECT_EQ(LRestaurar()->text(), QStringLiteral("Restaurado ") + filePath + u'.');
    EXPECT_EQ(fileBytes(target.filePath(QStringLiteral("nota.txt"))), "nota copiada");
    EXPECT_TRUE(dialogs.information.empty());

    // A folder over one that holds a changed file: that file stays, the missing one comes.
    const QString changed = target.filePath(QStringLiteral("viaje/playa.jpg"));
    ASSERT_TRUE(writeTreeFile(changed, "editada"));
    restoreInto(child(fotos, QStringLiteral("viaje"), false), target.path());
    EXPECT_EQ(dialogs.information, std::vector<QString>{QStringLiteral(
                                       "Los archivos que ya existen no se sobrescriben.")});
    ASSERT_TRUE(waitForRestoreEnd()) << LRestaurar()->text().toStdString();
    EXPECT_EQ(fileBytes(changed), "editada");
    // The end line names what was left alone because it differs from the backup.
    EXPECT_EQ(LRestaurar()->text(),
              QStringLiteral("Restaurado %1/viaje. Quedó sin restaurar 1 archivo que ya existía y "
                             "es distinto de la copia: playa.jpg.")
                  .arg(computerName() + tree));
    EXPECT_EQ(fileBytes(target.filePath(QStringLiteral("viaje/río.jpg"))),
              fileBytes(copied + QStringLiteral("/viaje/río.jpg")));

    // The same file again over a changed copy: told first, left as it is.
    ASSERT_TRUE(writeTreeFile(target.filePath(QStringLiteral("nota.txt")), "mía"));
    restoreInto(child(fotos, QStringLiteral("nota.txt"), false), target.path());
    ASSERT_TRUE(waitForRestoreEnd()) << LRestaurar()->text().toStdString();
    EXPECT_EQ(dialogs.information.size(), 2u);
    EXPECT_EQ(fileBytes(target.filePath(QStringLiteral("nota.txt"))), "mía");
    EXPECT_EQ(LRestaurar()->text(),
              QStringLiteral("Restaurado %1. Quedó sin restaurar 1 archivo que ya existía y es "
                             "distinto de la copia: nota.txt.")
                  .arg(filePath));

    // Three lines on "Estado", none of them part of a backup run.
    EXPECT_EQ(LVTrabajos()->count(), 3);
    EXPECT_FALSE(program->backupInProgress());
    EXPECT_TRUE(program->backupSession.reportLines().isEmpty());
    EXPECT_EQ(runsEnded, 0);
    const QString folderPath = computerName() + tree + QStringLiteral("/viaje");
    EXPECT_EQ(restoresEnded, (QStringList{"ok " + filePath, "ok " + folderPath, "ok " + filePath}));
    EXPECT_TRUE(dialogs.errors.empty()) << dialogs.errors.front().toStdString();
}

TEST_F(RestorePage, BadInputIsNamedAndNothingStarts) {
    openPage();
    QTreeWidgetItem* fotos = treeItem();
    ASSERT_TRUE(fotos);

    TVRestaurar()->clearSelection();
    TVRestaurar()->setCurrentItem(nullptr);
    BRestaurar()->click();
    restoreInto(fotos, tree + QStringLiteral("/dentro"));
    EXPECT_EQ(dialogs.errors,
              (std::vector<QString>{
                  QStringLiteral("Seleccione la carpeta o el archivo que quiere restaurar."),
                  QStringLiteral("La carpeta de destino %1/dentro está dentro de la carpeta que "
                                 "se restaura (%1). Elija otra.")
                      .arg(tree)}));
    // A picker that is cancelled starts nothing either.
    TVRestaurar()->setCurrentItem(fotos);
    BRestaurar()->click();
    EXPECT_EQ(LVTrabajos()->count(), 0);
    EXPECT_FALSE(QFileInfo::exists(tree));
}

TEST_F(RestorePage, CopyThatFailsIsToldAsFailedNotAsDone) {
    openPage();
    QTreeWidgetItem* fotos = treeItem();
    ASSERT_TRUE(fotos);
    QTreeWidgetItem* viaje = child(fotos, QStringLiteral("viaje"), false);
    account->stop();

    restoreInto(viaje, target.path());
    ASSERT_TRUE(waitForRestoreEnd()) << LRestaurar()->text().toStdString();
    const QString path = computerName() + tree + QStringLiteral("/viaje");
    EXPECT_TRUE(LRestaurar()->text().startsWith(
        QStringLiteral("La restauración de %1 no terminó bien: ").arg(path)))
        << LRestaurar()->text().toStdString();
    ASSERT_EQ(restoresEnded.size(), 1);
    EXPECT_EQ(restoresEnded.front(), "failed " + path);
    EXPECT_FALSE(QFileInfo::exists(target.filePath(QStringLiteral("viaje/playa.jpg"))));
}

TEST_F(RestorePage, ListingThatFailsIsShownOnThePage) {
    daemon->stop();
    openPage();
    EXPECT_EQ(TVRestaurar()->topLevelItemCount(), 0);
    EXPECT_TRUE(LRestaurar()->text().startsWith(
        QStringLiteral("El servicio de copias (rclone) no responde")))
        << LRestaurar()->text().toStdString();

    // Back once the daemon answers again: the page reads the account when opened again.
    daemon = std::make_unique<RcloneDaemon>(daemonOptions);
    ASSERT_NO_THROW(daemon->start());
    program->rclone = daemon->client();
    PageControl1()->setCurrentIndex(0);
    openPage();
    EXPECT_EQ(TVRestaurar()->topLevelItemCount(), 2) << LRestaurar()->text().toStdString();
}

} // namespace
