#pragma once

#include "backup/run_chart_data.h"

#include <QChartView>
#include <QList>

class QBarSet;
class QLineSeries;

// The chart of past runs: one bar per run with the bytes it copied (red when a job reported
// errors), its duration as a line on a second scale, the newest run on the right. Pointing
// at a bar shows the run's date, bytes, duration and errors.
class RunChart : public QChartView {
  public:
    explicit RunChart(QWidget* parent = nullptr);

    // The runs to draw, newest first; the chart takes the newest thirty.
    void setRuns(const QList<RunOutcome>& newestFirst);

    // What is drawn, for whoever reads the chart back.
    const RunChartData& data() const { return shown; }

  private:
    void showBarToolTip(bool hovering, int index);

    RunChartData shown;
};
