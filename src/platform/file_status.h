#pragma once

// What a file's status (lstat, fstat) tells the program's texts and times.
#include <QDateTime>
#include <QString>

#include <sys/stat.h>

// The user's word for what a file of that mode is when it is no regular file and no link:
// "tubería", "socket", "carpeta" or "dispositivo".
QString specialKindText(unsigned mode);

// Its last change, to the millisecond.
QDateTime modificationTime(const struct stat& status);
