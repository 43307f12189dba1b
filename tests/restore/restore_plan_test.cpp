/*
 * Checks the requests built for the rclone daemon, how its listing replies are read, and which
 * restores are refused beforehand. An account path is the computer's name followed by the local
 * path; the first tests join and split it. restoreCall, fetchCall and listRequestBody turn such a
 * path into a JSON body, and parseListing turns a reply into AccountEntry values or throws
 * AppError. restoreProblem compares the chosen item, the target and this computer's name, and
 * returns a message for the user or nothing.
 */
#include "restore/restore_plan.h"

#include "common/errors.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <ostream>

namespace {

// Lets tests compare decoded strings instead of their escaped spelling. A body that is not valid
// JSON makes parse throw, which fails the test.
nlohmann::json parsedBody(const QString& body) {
    return nlohmann::json::parse(body.toStdString());
}

TEST(AccountPath, IsWhereTheBackupCopiedTheFolder) {
    const struct {
        const char* name;
        QString equipo;
        QString folder;
        QString expected;
    } cases[] = {
        {"absolute Linux folder", "PC01", "/home/ana/Fotos", "PC01/home/ana/Fotos"},
        {"trailing slash", "PC01", "/home/ana/Fotos/", "PC01/home/ana/Fotos"},
        {"doubled slashes", "PC01", "/home//ana///Fotos", "PC01/home/ana/Fotos"},
        // ":" and "\\" are ordinary characters of a Linux name: kept, as the backup keeps them.
        {"colon inside a name", "PC01", "/home/ana/Proyecto:beta", "PC01/home/ana/Proyecto:beta"},
        {"backslash inside a name", "PC01", "/home/ana/dir con \\ barra",
         "PC01/home/ana/dir con \\ barra"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Runs of slashes collapse and a trailing one is dropped, so one folder has one account
        // path however it was typed.
        EXPECT_EQ(accountPathOf(c.equipo, c.folder), c.expected);
    }
}

TEST(AccountPath, PartsOfAnAccountPath) {
    const struct {
        QString path;
        QString computer, local, name;
    } cases[] = {
        {"PC01/home/ana/Fotos", "PC01", "/home/ana/Fotos", "Fotos"},
        {"PC01/a.txt", "PC01", "/a.txt", "a.txt"},
        {"PC01", "PC01", "/", "PC01"},
    };
    // A bare computer name is the edge case: its local path is "/" and, with no last part to take,
    // its item name is the computer itself.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        EXPECT_EQ(computerOf(c.path), c.computer);
        EXPECT_EQ(localPathOf(c.path), c.local);
        EXPECT_EQ(itemName(c.path), c.name);
    }
}

TEST(RestoreCall, FolderIsCopiedIntoItsNameUnderTheTargetNeverOverwriting) {
    // sync/copy puts the contents of srcFs straight into dstFs, so the folder's own name has to be
    // added to the target; without it the files of Fotos would lie loose in /tmp/vuelta. The
    // target's trailing slash must not become a double one.
    const RcCall call = restoreCall({"PC01/home/ana/Fotos", true}, "/tmp/vuelta/");
    EXPECT_EQ(call.method, "sync/copy");
    // Compared as text, so the order of the keys counts too. IgnoreExisting makes rclone skip
    // files the destination already has, "links" turns ".rclonelink" files back into symbolic
    // links, createEmptySrcDirs brings back empty folders, and _async answers with a job at once
    // instead of when the copy ends. The empty ExcludeRule replaces, for this call, exclude rules
    // set for the whole daemon.
    EXPECT_EQ(call.body, "{\"srcFs\":\"Quorvane:PC01/home/ana/Fotos\",\"dstFs\":\":local,links:"
                         "/tmp/vuelta/Fotos\",\"_async\":true,\"createEmptySrcDirs\":true,"
                         "\"_config\":{\"IgnoreExisting\":true},\"_filter\":{\"ExcludeRule\":[]}}");
}

TEST(RestoreCall, FileIsCopiedUnderItsNameIntoTheTargetNeverOverwriting) {
    // copyfile takes a folder and a name on each side, so the account path is split at its last
    // slash and the target stays as given, without the file's name added to it.
    const RcCall call = restoreCall({"PC01/home/ana/nota.txt", false}, "/tmp/vuelta");
    EXPECT_EQ(call.method, "operations/copyfile");
    EXPECT_EQ(call.body, "{\"srcFs\":\"Quorvane:PC01/home/ana\",\"srcRemote\":\"nota.txt\","
                         "\"dstFs\":\":local,links:/tmp/vuelta\",\"dstRemote\":\"nota.txt\","
                         "\"_async\":true,\"_config\":{\"IgnoreExisting\":true},\"_filter\":"
                         "{\"ExcludeRule\":[]}}");
}

TEST(FetchCall, OneFileIntoAPlainFolderAsTheAccountHoldsIt) {
    // No link translation: a link's ".rclonelink" file arrives as a file, to be compared.
    const RcCall call = fetchCall({"PC01/home/ana/enlace.rclonelink", false}, "/tmp/privada");
    EXPECT_EQ(call.method, "operations/copyfile");
    // Unlike a restore, _config is empty: a file of that name already in the folder is not skipped
    // just for being there.
    EXPECT_EQ(call.body, "{\"srcFs\":\"Quorvane:PC01/home/ana\",\"srcRemote\":"
                         "\"enlace.rclonelink\",\"dstFs\":\"/tmp/privada\",\"dstRemote\":"
                         "\"enlace.rclonelink\",\"_async\":true,\"_config\":{},\"_filter\":"
                         "{\"ExcludeRule\":[]}}");
}

TEST(Listing, RecursiveListingAsksForFilesOnly) {
    const nlohmann::json body = parsedBody(listRequestBody(QStringLiteral("PC01/a"), true));
    EXPECT_EQ(body["opt"]["recurse"], true);
    EXPECT_EQ(body["opt"]["filesOnly"], true);
    // Without the second argument the listing covers one level and returns folders too, so no
    // options are sent at all.
    EXPECT_FALSE(parsedBody(listRequestBody(QStringLiteral("PC01/a"))).contains("opt"));
}

TEST(RestoreCall, EveryStringReachesTheDaemonAsWritten) {
    // Quotes, backslashes and control characters would otherwise end or break the strings.
    const QString folder = QStringLiteral("PC01/tmp/di\"c\\e\tñ");
    // The name holds a quote, one backslash and a real line feed, all legal in a Linux file name.
    const QString file = QStringLiteral("PC01/tmp/x\"y\\z\n.txt");
    const QString target = QStringLiteral("/tmp/a\"b\\c");

    const nlohmann::json folderBody = parsedBody(restoreCall({folder, true}, target).body);
    EXPECT_EQ(QString::fromStdString(folderBody["srcFs"]), "Quorvane:" + folder);
    EXPECT_EQ(QString::fromStdString(folderBody["dstFs"]),
              ":local,links:" + target + QStringLiteral("/di\"c\\e\tñ"));
    EXPECT_EQ(folderBody["_config"]["IgnoreExisting"], true);

    const nlohmann::json fileBody = parsedBody(restoreCall({file, false}, target).body);
    EXPECT_EQ(QString::fromStdString(fileBody["srcRemote"]), QStringLiteral("x\"y\\z\n.txt"));
    EXPECT_EQ(QString::fromStdString(fileBody["dstFs"]), ":local,links:" + target);
    EXPECT_EQ(fileBody["_config"]["IgnoreExisting"], true);

    const nlohmann::json listBody = parsedBody(listRequestBody(folder));
    EXPECT_EQ(QString::fromStdString(listBody["remote"]), folder);
    EXPECT_EQ(listBody["fs"], "Quorvane:");
    // A listing carries the same empty exclude list as the copies, so what is shown and what is
    // restored follow the same rules.
    EXPECT_EQ(listBody["_filter"]["ExcludeRule"], nlohmann::json::array());
}

TEST(Listing, EntriesAsTheDaemonDescribesThem) {
    // As rclone 1.60 answers "operations/list".
    const QString reply = QStringLiteral(R"({
	"list": [
		{
			"IsDir": false,
			"MimeType": "text/plain; charset=utf-8",
			"ModTime": "2026-12-15T09:41:24.305344879Z",
			"Name": "a.txt",
			"Path": "PC01/src/a.txt",
			"Size": 3
		},
		{
			"IsDir": true,
			"MimeType": "inode/directory",
			"ModTime": "2026-12-15T09:41:24Z",
			"Name": "sub",
			"Path": "PC01/src/sub",
			"Size": -1
		}
	]
}
)");
    const std::vector<AccountEntry> entries = parseListing(reply);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].path, "PC01/src/a.txt");
    EXPECT_EQ(entries[0].name, "a.txt");
    EXPECT_EQ(entries[0].size, 3);
    EXPECT_FALSE(entries[0].isFolder);
    // QDateTime holds milliseconds, so the nanoseconds .305344879 arrive as 305. The time stays in
    // UTC, as the "Z" says.
    EXPECT_EQ(entries[0].modified, QDateTime(QDate(2026, 12, 15), QTime(9, 41, 24, 305), Qt::UTC));
    EXPECT_TRUE(entries[1].isFolder);
    // rclone gives -1 as the size of a folder; it is passed on unchanged, so code that adds up
    // sizes has to leave folders out.
    EXPECT_EQ(entries[1].size, -1);
    EXPECT_EQ(entries[1].modified, QDateTime(QDate(2026, 12, 15), QTime(9, 41, 24), Qt::UTC));
}

TEST(Listing, WhatIsNotAListingIsRefused) {
    const struct {
        const char* name;
        QString reply;
    } cases[] = {
        {"not JSON", "<html>"},
        {"no list", "{}"},
        {"list not an array", "{\"list\":{}}"},
        {"entry not an object", "{\"list\":[1]}"},
        {"entry without a path", "{\"list\":[{\"Name\":\"a\"}]}"},
        {"size not a number", "{\"list\":[{\"Path\":\"a\",\"Name\":\"a\",\"Size\":\"x\"}]}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // One bad entry refuses the whole reply. Skipping it would make a damaged answer look like
        // a folder with fewer files.
        EXPECT_THROW(parseListing(c.reply), AppError);
    }
    // An empty array is a valid answer, an empty folder, and must stay distinct from a missing
    // list, which throws.
    EXPECT_TRUE(parseListing("{\"list\":[]}").empty());
}

TEST(RestoreProblem, InputThatCannotBeRestoredIsNamed) {
    const RestoreItem folder{"PC01/home/ana/Fotos", true};
    const struct {
        const char* name;
        std::optional<RestoreItem> item;
        QString target;
        QString expected; // empty: no problem
    } cases[] = {
        {"nothing selected", std::nullopt, "/tmp",
         "Seleccione la carpeta o el archivo que quiere restaurar."},
        {"relative target", folder, "vuelta",
         "La carpeta de destino debe ser una ruta completa: vuelta"},
        {"target is the folder itself", folder, "/home/ana/Fotos",
         "La carpeta de destino /home/ana/Fotos está dentro de la carpeta que se restaura "
         "(/home/ana/Fotos). Elija otra."},
        {"target inside the folder", folder, "/home/ana/Fotos/2020/",
         "La carpeta de destino /home/ana/Fotos/2020 está dentro de la carpeta que se restaura "
         "(/home/ana/Fotos). Elija otra."},
        {"name the file system refuses", RestoreItem{"PC01/tmp/..", true}, "/tmp/x",
         "Este equipo no admite el nombre «..»; no se puede restaurar."},
        {"the folder's parent puts it back in place", folder, "/home/ana", ""},
        {"a sibling whose name starts alike", folder, "/home/ana/Fotos2", ""},
        {"another computer's folder of the same path", RestoreItem{"PC02/home/ana/Fotos", true},
         "/home/ana/Fotos/x", ""},
        {"a file into its own folder", RestoreItem{"PC01/home/ana/a.txt", false}, "/home/ana", ""},
        {"the whole computer", RestoreItem{"PC01", true}, "/tmp/todo", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The containment check works on whole path parts: /home/ana/Fotos2 only starts with the
        // same letters as /home/ana/Fotos, so it is accepted. It also applies only when the item's
        // computer is the one passed here, "PC01"; the PC02 item may go to /home/ana/Fotos/x.
        // Restoring to the parent /home/ana is allowed because the folder's name is added again.
        // The name ".." is refused since /tmp/x/.. would be /tmp.
        EXPECT_EQ(restoreProblem(c.item, c.target, "PC01").value_or(QString()), c.expected);
    }
}

} // namespace
