#pragma once

#include "schtasks/weekly_triggers.h"

#include <QByteArray>
#include <QList>

// The starts that cron lines fire at, read back from their first five fields. Reads only the
// comma lists of numbers that the scheduler command writes; comment lines are skipped.
std::set<Trigger> triggersOfCronLines(const QList<QByteArray>& lines);
