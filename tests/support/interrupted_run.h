#pragma once

#include "backup/pending_reports.h"
#include "backup/run_history.h"
#include "backup/run_report.h"

#include <QString>
#include <gtest/gtest.h>

// The history of `filesFolder` holds one run, interrupted by the end of the program: recorded
// as such with its cut copies as errors, and its report kept for the next start.
inline void expectOneInterruptedRunKept(const QString& filesFolder) {
    RunHistory history;
    ASSERT_TRUE(readRunHistory(filesFolder + QStringLiteral("Historial.jsonl"), history, nullptr));
    ASSERT_EQ(history.runs.size(), 1u);
    const RunOutcome& run = history.runs.front();
    EXPECT_TRUE(run.interrupted);
    EXPECT_GE(run.errors, 1);
    EXPECT_TRUE(run.report.contains(programEndedCopyError)) << run.report.toStdString();
    EXPECT_FALSE(run.reportDelivered);
    EXPECT_EQ(PendingReports(PendingReports::fileIn(filesFolder)).count(), 1)
        << "kept for the next start";
}
