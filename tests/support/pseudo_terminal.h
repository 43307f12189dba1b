#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// A program run with its standard input, output and error on a pseudo-terminal, as a person
// at a terminal would run it.
struct TerminalRun {
    bool ended = false;        // by itself within the limit (else it was killed)
    int exitCode = -1;         // when it ended normally
    QByteArray output;         // everything it wrote, as the terminal received it
    QStringList lines() const; // the output split at its line ends (CR LF on a terminal)
};

// Runs `program` with `arguments` on a new pseudo-terminal, with the environment `environment`
// (NAME=value entries), for at most `limitMs`; a program still running then is killed.
TerminalRun runAtTerminal(const QString& program, const QStringList& arguments,
                          const QStringList& environment, int limitMs);
