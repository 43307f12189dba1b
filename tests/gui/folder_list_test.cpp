// "Añadir" and "Borrar" on the "Backups" page: the list and `carpetas` stay equal.
#include "form_fixture.h"

#include <QItemSelectionModel>
#include <QListWidget>
#include <QPushButton>

namespace {

// Drives the two buttons with prepared answers in place of the folder picker. Each test starts
// from a list file or from none, clicks, and compares both the lines shown and `carpetas` with one
// expected list, so a change that reaches only one of them fails.
class FolderListTest : public FormTest {
  protected:
    // Takes the raw bytes of the list file, one folder per line ended by CR LF. They must be
    // written before the start, which fills the list.
    void openWithFolders(const QByteArray& folderList) {
        folder.writeFile("Quorvane.lst", folderList);
        openForm();
    }

    // Reads the texts back from the widget and not from the settings, which keeps the two sides of
    // the comparison independent.
    QStringList listLines() const {
        const auto& list = control<QListWidget>("ListBoxCarpetas");
        QStringList lines;
        for (int row = 0; row < list.count(); ++row)
            lines << list.item(row)->text();
        return lines;
    }

    void expectFolders(const QStringList& expected) const {
        EXPECT_EQ(listLines(), expected);
        EXPECT_EQ(program->configuracion.carpetas, expected);
    }

    void clickAdd() const { control<QPushButton>("BAdd").click(); }
    void clickDelete() const { control<QPushButton>("BBorrar").click(); }
};

TEST_F(FolderListTest, AddAppendsThePickedFolder) {
    openWithFolders("/srv/fotos\r\n");
    dialogs.folderAnswers = {QStringLiteral("/home/ana/Documentos")};

    clickAdd();

    EXPECT_EQ(dialogs.folderCaptions, std::vector<QString>{"Seleccione un directorio"});
    expectFolders({"/srv/fotos", "/home/ana/Documentos"});
}

TEST_F(FolderListTest, AddRefusesAFolderWhoseNameHoldsALineBreak) {
    // The list file keeps one folder per line: such a name would reload as two wrong ones.
    const struct {
        const char* name;
        QString folder;
    } cases[] = {
        {"line feed", QStringLiteral("/home/ana/dos\nlineas")},
        {"carriage return", QStringLiteral("/home/ana/dos\rlineas")},
        {"both", QStringLiteral("/home/ana/dos\r\nlineas")},
        {"at the end", QStringLiteral("/home/ana/final\n")},
    };
    openWithFolders("/srv/fotos\r\n");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs.errors.clear();
        // Replaces the prepared answers, so an unused one cannot pass into the next case.
        dialogs.folderAnswers = {c.folder};
        clickAdd();
        ASSERT_EQ(dialogs.errors.size(), 1u);
        EXPECT_TRUE(dialogs.errors.front().contains(QStringLiteral("salto de línea")))
            << dialogs.errors.front().toStdString();
        // The same list is expected after every case: a refused name that got in would be seen at
        // once.
        expectFolders({"/srv/fotos"});
    }
}

TEST_F(FolderListTest, CancelledPickerChangesNothing) {
    openWithFolders("/srv/fotos\r\n");
    // An empty optional is the picker closed without a choice.
    dialogs.folderAnswers = {std::nullopt};

    clickAdd();

    EXPECT_EQ(dialogs.folderCaptions.size(), 1u);
    expectFolders({"/srv/fotos"});
    EXPECT_TRUE(dialogs.errors.empty());
    EXPECT_TRUE(dialogs.information.empty());
}

TEST_F(FolderListTest, TheSameFolderAddedTwiceGivesTwoLines) {
    openForm();
    // One answer for each click. Duplicates are kept, not merged.
    dialogs.folderAnswers = {QStringLiteral("/home/ana"), QStringLiteral("/home/ana")};

    clickAdd();
    clickAdd();

    expectFolders({"/home/ana", "/home/ana"});
}

TEST_F(FolderListTest, DeleteRemovesTheSelectedLine) {
    openWithFolders("/a\r\n/b\r\n/c\r\n");
    // Makes the second line current and also selects it; the selection is what "Borrar" goes by.
    control<QListWidget>("ListBoxCarpetas").setCurrentRow(1);

    clickDelete();
    expectFolders({"/a", "/c"});

    // The deleted line took the selection with it.
    clickDelete();
    expectFolders({"/a", "/c"});
}

TEST_F(FolderListTest, DeleteWithoutASelectedLineChangesNothing) {
    openWithFolders("/a\r\n/b\r\n");
    auto& list = control<QListWidget>("ListBoxCarpetas");

    clickDelete();
    expectFolders({"/a", "/b"});

    // Focusing the list makes a line current without selecting it.
    list.selectionModel()->setCurrentIndex(list.model()->index(0, 0),
                                           QItemSelectionModel::NoUpdate);
    // Row 0 is current now but not selected. Deleting by the current row would take "/a" away
    // here.
    clickDelete();
    expectFolders({"/a", "/b"});
}

} // namespace
