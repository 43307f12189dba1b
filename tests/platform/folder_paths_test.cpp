/*
 * Checks how one folder path is rewritten for two uses, the local path the daemon reads and the
 * path placed below the computer's folder in the account. The rule is passed in, so Windows paths
 * can be checked on Linux.
 */
#include "platform/folder_paths.h"

#include <gtest/gtest.h>

namespace {

TEST(FolderPaths, LinuxNamesStayAsTheyAreAndWindowsPathsFollowTheirRule) {
    // Under the Windows rule backslashes become slashes, and the account path also loses the drive
    // colon: C:\Datos gives C:/Datos and then C/Datos. Under the Posix rule both characters belong
    // to names and stay.
    const struct {
        const char* name;
        PathRule rule;
        QString folder;
        QString local;   // as the daemon reads it
        QString account; // after the computer's folder
    } cases[] = {
        {"linux folder", PathRule::Posix, "/home/ana/Fotos", "/home/ana/Fotos", "/home/ana/Fotos"},
        {"linux colon", PathRule::Posix, "/home/ana/Proyecto:beta", "/home/ana/Proyecto:beta",
         "/home/ana/Proyecto:beta"},
        {"linux backslash", PathRule::Posix, "/home/ana/dir con \\ barra",
         "/home/ana/dir con \\ barra", "/home/ana/dir con \\ barra"},
        {"windows drive folder", PathRule::Windows, "C:\\Datos\\Facturas", "C:/Datos/Facturas",
         "C/Datos/Facturas"},
        {"windows drive root", PathRule::Windows, "D:\\", "D:/", "D/"},
        {"windows network path", PathRule::Windows, "\\\\srv\\share\\x", "//srv/share/x",
         "//srv/share/x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(daemonLocalPath(c.folder, c.rule), c.local);
        EXPECT_EQ(accountFolderPath(c.folder, c.rule), c.account);
    }
    EXPECT_EQ(nativePathRule, PathRule::Posix) << "built for Linux";
}

} // namespace
