#pragma once
// The position plot: the positions of the PositionFeed against time, the
// last 10 s scrolling, the angle on a second axis (the same curve read in
// degrees: its range follows the position axis), and the target of each
// move as a step line. Pause freezes the view (samples keep coming in and
// show on resume); clear empties the feed; the whole feed exports as CSV
// ("seconds,id,position,angle,target") and the view as PNG, through the
// window's dialog seam.
// Main thread only. Borrows the feed and the dialog seam, which outlive it.
#include <QCoreApplication>
#include <QByteArray>
#include <QWidget>

class QPushButton;
class QTimer;

QT_BEGIN_NAMESPACE
class QChartView;
class QLineSeries;
class QValueAxis;
QT_END_NAMESPACE

namespace torvane::ui {
class TDialogs;
}

namespace torvane::ui::tools {

class PositionFeed;

class PositionPlotWindow final : public QWidget {
    Q_DECLARE_TR_FUNCTIONS(PositionPlotWindow)

public:
    static constexpr double kShownSeconds = 10.0;

    PositionPlotWindow(PositionFeed& feed, TDialogs& dialogs, QWidget* parent);

    QLineSeries& PositionSeries() { return *position_; }
    QLineSeries& AngleSeries() { return *angle_; }
    QLineSeries& TargetSeries() { return *target_; }
    QValueAxis& TimeAxis() { return *time_; }
    QPushButton& PauseButton() { return *pause_; }

    // Draws what the feed holds now (the refresh timer does it while shown).
    void Refresh();
    QByteArray CsvBytes() const;
    QByteArray PngBytes();
    void ExportCsv();
    void ExportPng();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void FitValueAxes(double low, double high);

    PositionFeed& feed_;
    TDialogs& dialogs_;
    QChartView* view_;
    QLineSeries* position_;
    QLineSeries* angle_;
    QLineSeries* target_;
    QValueAxis* time_;
    QValueAxis* positionAxis_;
    QValueAxis* angleAxis_;
    QPushButton* pause_;
    QTimer* refresh_;
    QString csvName_ = QStringLiteral("positions.csv");
    QString pngName_ = QStringLiteral("positions.png");
};

}  // namespace torvane::ui::tools
