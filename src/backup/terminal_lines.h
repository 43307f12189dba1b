#pragma once

#include <QString>

class TStats;
struct RunOutcome;

// The lines a run started at a terminal writes to standard error; plain ASCII words so that
// any terminal's character set shows them.

// "Copia iniciada: 2 carpetas".
QString terminalStartLine(int folders);

// "Copiando: 42 %, 66.06 MB de 157.30 MB, 6.29 MB/s, quedan 00:00:20"; while the daemon
// only compares files "Comprobando 3 de 10 archivos"; before it knows any total, the bytes
// so far and the speed.
QString terminalProgressLine(const TStats& stats);

// "Copia terminada en 00:00:37: 2 trabajos, 157.30 MB copiados, errores: 0, informe enviado";
// "Copia terminada con errores ..." when a job reported errors; "sin informe" when no
// notification address is set (`reportAddressed` false).
QString terminalOutcomeLine(const RunOutcome& outcome, bool reportAddressed);
