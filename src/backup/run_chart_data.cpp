#include "backup/run_chart_data.h"

#include "backup/run_summary.h"
#include "stats/number_format.h"

#include <algorithm>
#include <array>

namespace {

struct Unit {
    const char* name;
    double size; // in bytes or seconds
    double from; // the smallest largest value drawn in this unit
};

// The last unit whose start the largest value reaches (the first when it reaches none).
template <std::size_t N> Unit unitFor(double largest, const std::array<Unit, N>& units) {
    Unit chosen = units.front();
    for (const Unit& unit : units)
        if (largest >= unit.from)
            chosen = unit;
    return chosen;
}

constexpr std::array<Unit, 4> byteUnits{
    {{"B", 1, 0}, {"KB", 1e3, 1e3}, {"MB", 1e6, 1e6}, {"GB", 1e9, 1e9}}};
// Minutes from two minutes on and hours from two hours on, so the scale keeps some detail.
constexpr std::array<Unit, 3> timeUnits{{{"s", 1, 0}, {"min", 60, 120}, {"h", 3600, 7200}}};

// The chart's categories must differ: a second run in the same minute gets " (2)".
QString uniqueLabel(const QString& label, const QList<RunChartBar>& earlier) {
    QString unique = label;
    for (int n = 2; std::any_of(earlier.cbegin(), earlier.cend(),
                                [&](const RunChartBar& bar) { return bar.label == unique; });
         ++n)
        unique = QStringLiteral("%1 (%2)").arg(label).arg(n);
    return unique;
}

} // namespace

RunChartData runChartData(const QList<RunOutcome>& newestFirst, int limit) {
    const QList<RunOutcome> runs = newestFirst.mid(0, std::max(limit, 0));
    double largestBytes = 0;
    double longest = 0;
    for (const RunOutcome& run : runs) {
        largestBytes = std::max(largestBytes, static_cast<double>(run.bytes));
        longest = std::max(longest, static_cast<double>(run.durationSeconds()));
    }
    const Unit byteUnit = unitFor(largestBytes, byteUnits);
    const Unit timeUnit = unitFor(longest, timeUnits);

    RunChartData data;
    data.byteUnit = QString::fromLatin1(byteUnit.name);
    data.timeUnit = QString::fromLatin1(timeUnit.name);
    for (auto run = runs.crbegin(); run != runs.crend(); ++run) {
        const qint64 seconds = run->durationSeconds();
        RunChartBar bar;
        bar.bytes = static_cast<double>(run->bytes) / byteUnit.size;
        bar.duration = static_cast<double>(seconds) / timeUnit.size;
        bar.failed = run->errors > 0;
        bar.label = uniqueLabel(run->started.toString(QStringLiteral("dd/MM HH:mm")), data.bars);
        bar.toolTip = QStringLiteral("%1: %2 en %3, errores: %4")
                          .arg(shortDateTime(run->started), formatBytes(run->bytes),
                               formatSeconds(static_cast<std::int32_t>(seconds)),
                               QString::number(run->errors));
        data.bars << bar;
    }
    return data;
}
