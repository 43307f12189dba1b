#pragma once

#include <QtGlobal>

// The resident memory of a process in kB (VmRSS), or -1 when it cannot be read.
long residentKilobytes(qint64 pid);
// The most it has held resident so far, in kB (VmHWM), or -1 when it cannot be read.
long peakKilobytes(qint64 pid);
