#pragma once

#include <QString>

// Checks that `path` is a folder only this user can reach: a real folder (not a link) owned by
// this user, with no rights for its group or others. With `create`, a missing folder is made
// so first. Throws AppError saying what is wrong; nothing found there is changed.
void ensurePrivateFolder(const QString& path, bool create);

// Where the instance channel lives: the same folder for a start from the desktop and from cron,
// which only this user can reach. $XDG_RUNTIME_DIR when set and private; else the user's
// runtime folder /run/user/<uid> when it is private (it exists while the user is logged in,
// and cron gives no XDG_RUNTIME_DIR); else ".canal" in the program's files folder, made private
// when missing. Never a shared folder such as /tmp, where another user could make the folder
// first. Throws AppError when none of them is private.
QString instanceChannelFolder(const QString& filesFolder);
