// "Restaurar": the account as a tree, and the restore of the chosen folder or file as a job of
// its own on "Estado".
#include "backup/version_area.h"
#include "gui/form_principal.h"
#include "platform/dialogs.h"
#include "restore/kept_files.h"
#include "restore/restore_as_of.h"
#include "restore/restore_job.h"
#include "restore/version_choice.h"
#include "stats/number_format.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

enum Column { NameColumn, SizeColumn, ModifiedColumn };
// What an item of the tree stands for.
constexpr int pathRole = Qt::UserRole;
// Passed on by selectedItem, so that a restore knows whether the path is a folder or a file.
constexpr int folderRole = Qt::UserRole + 1;
// True once the children have been read, so that a folder is listed once per filling of the tree.
constexpr int loadedRole = Qt::UserRole + 2;

// The item comes back without children and without an owner; the caller must add it to the tree or
// to a parent item.
QTreeWidgetItem* treeItem(const AccountEntry& entry) {
    auto* item = new QTreeWidgetItem;
    item->setText(NameColumn, entry.name);
    if (!entry.isFolder)
        item->setText(SizeColumn, formatBytes(entry.size));
    if (entry.modified.isValid())
        item->setText(ModifiedColumn,
                      entry.modified.toLocalTime().toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")));
    item->setData(NameColumn, pathRole, entry.path);
    item->setData(NameColumn, folderRole, entry.isFolder);
    item->setData(NameColumn, loadedRole, false);
    // A folder starts out childless, and without a forced arrow the user could not open it, which
    // is what loads its contents.
    if (entry.isFolder)
        item->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    return item;
}

// Folders first, each group by name.
void sortEntries(std::vector<AccountEntry>& entries) {
    // The kind decides before the name: folder "zeta" comes before file "alfa". Names are compared
    // only within the same kind, by the rules of the user's locale.
    std::sort(entries.begin(), entries.end(), [](const AccountEntry& a, const AccountEntry& b) {
        if (a.isFolder != b.isFolder)
            return a.isFolder;
        return a.name.localeAwareCompare(b.name) < 0;
    });
}

std::optional<RestoreItem> selectedItem(const QTreeWidget& tree) {
    const QList<QTreeWidgetItem*> selected = tree.selectedItems();
    if (selected.isEmpty())
        return std::nullopt;
    return RestoreItem{selected.front()->data(NameColumn, pathRole).toString(),
                       selected.front()->data(NameColumn, folderRole).toBool()};
}

} // namespace

void TFormPrincipal::buildRestorePage() {
    TSRestaurar = new QWidget;
    TSRestaurar->setObjectName(QStringLiteral("TSRestaurar"));
    PageControl1->addTab(TSRestaurar, QStringLiteral("Restaurar"));

    TVRestaurar = new QTreeWidget;
    TVRestaurar->setObjectName(QStringLiteral("TVRestaurar"));
    TVRestaurar->setHeaderLabels(
        {QStringLiteral("Nombre"), QStringLiteral("Tamaño"), QStringLiteral("Modificado")});
    TVRestaurar->setSelectionMode(QAbstractItemView::SingleSelection);
    TVRestaurar->header()->setSectionResizeMode(NameColumn, QHeaderView::Stretch);
    BRestaurar = new QPushButton(QStringLiteral("Restaurar en…"));
    BRestaurar->setObjectName(QStringLiteral("BRestaurar"));
    LRestaurar = new QLabel;
    LRestaurar->setObjectName(QStringLiteral("LRestaurar"));
    LRestaurar->setWordWrap(true);
    CBMomento = new QComboBox;
    CBMomento->setObjectName(QStringLiteral("CBMomento"));
    LAlcanceRestaurar = new QLabel;
    LAlcanceRestaurar->setObjectName(QStringLiteral("LAlcanceRestaurar"));
    LAlcanceRestaurar->setWordWrap(true);

    auto* layout = new QVBoxLayout(TSRestaurar);
    layout->addWidget(TVRestaurar, 1);
    layout->addWidget(LRestaurar);
    layout->addWidget(LAlcanceRestaurar);
    layout->addWidget(CBMomento, 0, Qt::AlignRight);
    layout->addWidget(BRestaurar, 0, Qt::AlignRight);

    connect(TVRestaurar, &QTreeWidget::itemExpanded, this,
            [this](QTreeWidgetItem* item) { TVRestaurarExpanded(item); });
    // BRestaurarClick handles RestoreError itself; other exceptions leave it and pass through
    // reportErrors.
    connect(BRestaurar, &QPushButton::clicked, this,
            [this] { reportErrors([this] { BRestaurarClick(); }); });
    connect(&program, &Program::restoreLine, LRestaurar, &QLabel::setText);
    // The tree shows what the folders held at the moment chosen.
    connect(CBMomento, &QComboBox::activated, this, [this] {
        // The records are keyed by computer alone, not by moment, so those of the previous choice
        // must go before the tree is read again. The activated signal comes only from the user's
        // choice, so refilling the box does not trigger this.
        treeRecords.clear();
        loadRestoreTree();
    });
    // The account is read when the page is first opened, and again while it could not be.
    connect(PageControl1, &QTabWidget::currentChanged, this, [this](int index) {
        if (PageControl1->widget(index) != TSRestaurar)
            return;
        fillRestoreMoments();
        if (TVRestaurar->topLevelItemCount() == 0)
            loadRestoreTree();
    });
}

// The latest copy, then every run that kept versions, as it left the account.
void TFormPrincipal::fillRestoreMoments() {
    CBMomento->clear();
    // This item carries no data, so currentData().toDateTime() is invalid for it. That is how
    // restoreTreeEntries and BRestaurarClick tell the latest copy from a dated one.
    CBMomento->addItem(QStringLiteral("Última copia"));
    for (const QDateTime& moment : restoreMoments(program.history.runs()))
        CBMomento->addItem(QStringLiteral("Como quedó la copia del ") + momentText(moment), moment);
    LAlcanceRestaurar->setText(restoreReachText(program.history.runs()));
}

// The top level is read from the account whatever the moment chosen; the moment matters only from
// the first expansion down.
void TFormPrincipal::loadRestoreTree() {
    TVRestaurar->clear();
    LRestaurar->clear();

    std::vector<AccountEntry> computers;
    try {
        computers = listAccountFolder(program.rclone, QString());
    } catch (const AppError& error) {
        // The tree stays empty after a failure, which makes the next visit to the page ask again.
        LRestaurar->setText(error.message());
        return;
    }
    sortEntries(computers);
    for (const AccountEntry& computer : computers) {
        if (!computer.isFolder)
            continue;
        QTreeWidgetItem* item = treeItem(computer);
        // The item must be in the tree before it is expanded, since setExpanded works through the
        // item's view. Expanding this computer's folder runs TVRestaurarExpanded, so its first
        // level is loaded at once.
        TVRestaurar->addTopLevelItem(item);
        if (computer.name == program.configuracion.equipo)
            item->setExpanded(true);
    }
}

void TFormPrincipal::TVRestaurarExpanded(QTreeWidgetItem* item) {
    if (item->data(NameColumn, loadedRole).toBool())
        return;
    std::vector<AccountEntry> entries;
    try {
        entries = restoreTreeEntries(item->data(NameColumn, pathRole).toString());
    } catch (const AppError& error) {
        // Closed again, so opening it once more asks the account afresh.
        LRestaurar->setText(error.message());
        item->setExpanded(false);
        return;
    }
    // Filtered before the emptiness test below, so a folder that holds nothing but version area
    // entries counts as empty.
    std::erase_if(entries, [](const AccountEntry& entry) { return isInVersionArea(entry.path); });
    sortEntries(entries);
    for (const AccountEntry& entry : entries)
        item->addChild(treeItem(entry));
    // Set only after a successful read, so a failed one can be repeated. An empty folder is marked
    // too and loses its arrow.
    item->setData(NameColumn, loadedRole, true);
    if (entries.empty())
        item->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicatorWhenChildless);
}

// With a dated moment the listing comes from the computer's record as of then. Without a moment,
// without a record, or when the record gives no listing for this path, the account's present
// contents are listed instead.
std::vector<AccountEntry> TFormPrincipal::restoreTreeEntries(const QString& accountPath) {
    const QDateTime moment = CBMomento->currentData().toDateTime();
    if (moment.isValid()) {
        const QString computer = computerOf(accountPath);
        // Testing for the key also remembers the answer "no record", so each computer is looked up
        // once per chosen moment. If recordAsOf throws, no entry is created, because the right
        // side is evaluated first, and the next expansion tries again.
        if (!treeRecords.count(computer))
            treeRecords[computer] = recordAsOf(program.rclone, computer, moment, pauseWithEvents);
        if (const std::optional<RunManifest>& record = treeRecords[computer])
            if (std::optional<std::vector<AccountEntry>> held =
                    recordedListing(*record, accountPath))
                return *held;
    }
    return listAccountFolder(program.rclone, accountPath);
}

// A restore takes one of three ways: as of a dated moment, as the last run recorded it, or as a
// job copying what the account holds. The first two finish inside this method and report through
// finishRestore; the job is handed to the program.
void TFormPrincipal::BRestaurarClick() {
    const std::optional<RestoreItem> item = selectedItem(*TVRestaurar);
    if (!item) {
        // restoreProblem has to return a text for a missing item, since its result is dereferenced
        // unchecked.
        showError(*restoreProblem(item, QString(), program.configuracion.equipo));
        return;
    }
    const std::optional<QString> target = pickFolder(QStringLiteral("Restaurar en…"));
    if (!target)
        return;
    if (const auto problem = restoreProblem(item, *target, program.configuracion.equipo)) {
        showError(*problem);
        return;
    }
    // Read once, before the long calls: the window stays usable meanwhile, so the box may change
    // while this restore must keep its moment.
    const QDateTime moment = CBMomento->currentData().toDateTime();
    const QDateTime started = QDateTime::currentDateTime();
    // The window keeps working while the files come back; a second restore waits.
    BRestaurar->setEnabled(false);
    // Runs on each return and also when an exception passes through, so no way out leaves the
    // button disabled.
    const auto enable = qScopeGuard([this] { BRestaurar->setEnabled(true); });
    const LineSink show = [this](const QString& line) { LRestaurar->setText(line); };
    QString kept;
    try {
        if (moment.isValid()) {
            // The kept files come from the result here; the variable above serves only the two
            // ways that restore the latest copy.
            const DatedRestoreResult result =
                restoreAsOf(program.rclone, *item, *target, moment, show, pauseWithEvents);
            program.finishRestore(item->accountPath, result.copies, started, result.kept);
            return;
        }
        if (prepareDestination(*item, *target)) {
            showInformation(existingFilesKept);
            LRestaurar->setText(QStringLiteral("Comparando lo que ya existe con la copia…"));
            // The comparison must precede the copying: afterwards the destination would hold
            // restored files as well, and those already there could not be told apart.
            kept = keptFilesAt(program.rclone, *item, restoreDestination(*item, *target),
                               program.configuracion.equipo, pauseWithEvents);
        }
        // The latest copy as the last run recorded it: a file deleted since stays deleted.
        // Copies from before the first record come back as the account holds them.
        if (const std::optional<DatedRestoreResult> recorded =
                restoreAsRecorded(program.rclone, *item, *target, QDateTime::currentDateTime(),
                                  show, pauseWithEvents)) {
            program.finishRestore(item->accountPath, recorded->copies, started, kept);
            return;
        }
    } catch (const RestoreError& error) {
        // A failure is also reported as a finished restore, with false and the message in place of
        // a copy result.
        program.finishRestore(item->accountPath, {false, error.message()}, started);
        return;
    }
    // Reached only for the latest copy when restoreAsRecorded returned nothing. finishRestore is
    // not called here, since the job has only been started; kept travels with it.
    program.trackRestoreJob(startRestore(program.rclone, *item, *target), item->accountPath, kept);
    LRestaurar->setText(restoringLine(item->accountPath) + QStringLiteral(" en ") +
                        restoreDestination(*item, *target));
}
