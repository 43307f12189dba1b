#pragma once

#include <QIcon>
#include <QPixmap>
#include <array>

// The pictures of the program, drawn in code so the program folder needs no image files.
QPixmap drawLogo();                   // 400 x 100 with transparency
std::array<QIcon, 4> drawImageList(); // cloud, red lamp, green lamp, grey ring (16 x 16)
// `icon` (16 x 16) with a warning sign in its lower right corner: backups are overdue.
QIcon withWarningSign(const QIcon& icon);
