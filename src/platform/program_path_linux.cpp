// Where the running program lives.
#include "platform/process.h"

#include "platform/linux_proc.h"

QString programPath() {
    return readProcLink("/proc/self/exe").value_or(QString());
}

QString programFolder() {
    const QString path = programPath();
    // With no path, lastIndexOf gives -1, so the folder comes out empty too.
    return path.left(path.lastIndexOf(u'/') + 1);
}
