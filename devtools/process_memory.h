#pragma once

#include <QtGlobal>

// The resident memory of a process in kB (VmRSS), or -1 when it cannot be read.
long residentKilobytes(qint64 pid);
