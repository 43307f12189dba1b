#pragma once

#include <QIcon>

// The tray's picture while a run is in progress: the picture at rest with a small green
// "running" disc in its lower right corner, so whatever the rest picture says stays visible.
QIcon withRunningMark(const QIcon& rest);
