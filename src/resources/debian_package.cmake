# `cpack -G DEB` (scripts/package.sh): quorvane_<version>_amd64.deb, the install under /usr:
# the program folder /usr/lib/quorvane, /usr/bin/quorvane, the menu entry and the icons. The
# program folder is root's, so every user's files go to ~/.config/quorvane.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quorvane)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR Quorvane)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "tray backup client for WebDAV accounts, driven by rclone")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
       "Quorvane keeps a list of local folders and copies each one to a WebDAV account, every\n"
       "week on a schedule or on demand, by driving rclone as a remote-control daemon. It\n"
       "shows the jobs and transfer statistics live and posts a report of every run.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Quorvane <quorvane@localhost>")
# The Qt, curl and OpenSSL libraries come from dpkg-shlibdeps; the daemon and the scheduler are
# programs the package starts.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "rclone, cron")
set(CPACK_STRIP_FILES ON)
include(CPack)
