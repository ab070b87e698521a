/*
 * Draws the samples of a shared PositionFeed as curves over a sliding time window and exports them
 * as CSV or PNG. While the window is shown, a timer calls Refresh, which rebuilds the three series
 * from the feed and hands the value range to FitValueAxes. The window keeps no samples of its own:
 * Clear empties the feed itself, and the CSV is read straight from it. Pause stops only the
 * redrawing, so a CSV saved while paused can hold newer samples than the chart, whereas the PNG
 * shows the view as it stands.
 */
#include "ui/tools/PositionPlotWindow.h"

#include <QBuffer>
#include <QChart>
#include <QChartView>
#include <QHBoxLayout>
#include <QLabel>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QValueAxis>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "CsvText.h"
#include "ToolFiles.h"
#include "servo/Angles.h"
#include "servo/Frames.h"
#include "ui/controls/Events.h"
#include "ui/tools/PositionFeed.h"

namespace torvane::ui::tools {
namespace {

constexpr int kRefreshMs = 100;
// The position axis spans at least this many units, so a still shaft is a
// flat line in the middle, not noise blown up.
constexpr double kSmallestSpan = 400;

// Fixed decimals and a point in every locale, as the CSV needs: Number(1.5, 3) gives "1.500".
QString Number(double value, int decimals) { return QString::number(value, 'f', decimals); }

}  // namespace

PositionPlotWindow::PositionPlotWindow(PositionFeed& feed, TDialogs& dialogs, QWidget* parent)
    : QWidget(parent, Qt::Window), feed_(feed), dialogs_(dialogs)
{
    setObjectName(QStringLiteral("PositionPlot"));
    setWindowTitle(tr("Position plot"));

    auto* chart = new QChart;
    chart->legend()->setAlignment(Qt::AlignBottom);
    position_ = new QLineSeries(chart);
    position_->setName(tr("position"));
    position_->setPen(QPen(QColor(30, 90, 200), 2));
    angle_ = new QLineSeries(chart);
    angle_->setName(tr("angle (°)"));
    angle_->setPen(QPen(QColor(230, 130, 0), 1, Qt::DotLine));
    target_ = new QLineSeries(chart);
    target_->setName(tr("target"));
    target_->setPen(QPen(QColor(0, 150, 0), 1, Qt::DashLine));
    chart->addSeries(target_);
    chart->addSeries(position_);
    chart->addSeries(angle_);

    time_ = new QValueAxis(chart);
    time_->setTitleText(tr("time (s)"));
    time_->setLabelFormat(QStringLiteral("%.0f"));
    // Eleven ticks bound ten intervals, so a range of 10 s has a tick at each second.
    time_->setTickCount(11);
    positionAxis_ = new QValueAxis(chart);
    positionAxis_->setTitleText(tr("position"));
    positionAxis_->setLabelFormat(QStringLiteral("%.0f"));
    angleAxis_ = new QValueAxis(chart);
    angleAxis_->setTitleText(tr("angle (°)"));
    angleAxis_->setLabelFormat(QStringLiteral("%.1f"));
    // The angle is the position's curve read on the right axis: no entry of its own.
    for (QLegendMarker* marker : chart->legend()->markers(angle_))
        marker->setVisible(false);
    chart->addAxis(time_, Qt::AlignBottom);
    chart->addAxis(positionAxis_, Qt::AlignLeft);
    chart->addAxis(angleAxis_, Qt::AlignRight);
    // A series can attach only to an axis its chart already holds, so this has to follow the
    // addSeries and addAxis calls.
    for (QLineSeries* series : {position_, target_})
        series->attachAxis(time_), series->attachAxis(positionAxis_);
    angle_->attachAxis(time_);
    angle_->attachAxis(angleAxis_);

    // The view takes ownership of the chart, and the chart of its series and axes, so the member
    // pointers stay valid as long as the view lives.
    view_ = new QChartView(chart, this);
    view_->setRenderHint(QPainter::Antialiasing);

    pause_ = new QPushButton(tr("Pause"), this);
    pause_->setCheckable(true);
    auto* clear = new QPushButton(tr("Clear"), this);
    auto* csv = new QPushButton(tr("Export CSV..."), this);
    auto* png = new QPushButton(tr("Export PNG..."), this);
    auto* bar = new QHBoxLayout;
    bar->addWidget(pause_);
    bar->addWidget(clear);
    bar->addWidget(csv);
    bar->addWidget(png);
    bar->addStretch();
    bar->addWidget(new QLabel(tr("the last 10 s; FREE, moves and reads feed it"), this));
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addWidget(view_);
    resize(640, 400);

    // Created stopped: showEvent starts it and hideEvent stops it, so a hidden window costs no
    // redraws.
    refresh_ = new QTimer(this);
    refresh_->setInterval(kRefreshMs);
    connect(refresh_, &QTimer::timeout, this, &PositionPlotWindow::Refresh);
    // The button is already unchecked when this signal arrives, so Refresh gets past its pause
    // test and the chart catches up without waiting for the next tick.
    connect(pause_, &QPushButton::toggled, this, [this](bool paused) {
        pause_->setText(paused ? tr("Resume") : tr("Pause"));
        if (!paused)
            Refresh();
    });
    connect(clear, &QPushButton::clicked, this, [this] {
        feed_.Clear();
        Refresh();
    });
    connect(csv, &QPushButton::clicked, this, [this] { controls::RunGuarded([this] { ExportCsv(); }); });
    connect(png, &QPushButton::clicked, this, [this] { controls::RunGuarded([this] { ExportPng(); }); });
    // Gives the axes a sensible range before the first tick, even with an empty feed.
    Refresh();
}

void PositionPlotWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    refresh_->start();
}

void PositionPlotWindow::hideEvent(QHideEvent* event)
{
    refresh_->stop();
    QWidget::hideEvent(event);
}

void PositionPlotWindow::Refresh()
{
    if (pause_->isChecked())
        return;
    // During the first seconds the window stays at its starting place instead of reaching below
    // zero. With 10 s shown, a time of 4 gives 0 to 10 and a time of 25 gives 15 to 25.
    const double end = std::max(feed_.Now(), kShownSeconds);
    const double start = end - kShownSeconds;
    time_->setRange(start, end);

    QList<QPointF> positions;
    QList<QPointF> angles;
    QList<QPointF> targets;
    // The bounds start crossed, so the first value replaces both. If they are still crossed at the
    // end, no value was seen, and FitValueAxes relies on that.
    double low = std::numeric_limits<double>::max();
    double high = std::numeric_limits<double>::lowest();
    std::optional<int> lastTarget;
    // The target held when the window begins starts its step line.
    for (const PositionSample& sample : feed_.Samples()) {
        // Older samples are not drawn, but the latest target among them is still in force at the
        // left edge. This counts on the feed listing its samples in time order.
        if (sample.seconds < start) {
            if (sample.target)
                lastTarget = sample.target;
            continue;
        }
        if (sample.position) {
            positions.append({sample.seconds, double(*sample.position)});
            angles.append({sample.seconds, AngleOfPositionExactly(*sample.position)});
            low = std::min(low, double(*sample.position));
            high = std::max(high, double(*sample.position));
        }
        if (sample.target) {
            if (targets.isEmpty() && lastTarget)
                targets.append({start, double(*lastTarget)});
            // Repeating the old value at the new time makes the line jump upright instead of
            // sloping. A target of 100 at 2 s and 300 at 5 s becomes (2, 100), (5, 100), (5, 300).
            if (!targets.isEmpty())
                targets.append({sample.seconds, targets.last().y()});
            targets.append({sample.seconds, double(*sample.target)});
            lastTarget = sample.target;
            low = std::min(low, double(*sample.target));
            high = std::max(high, double(*sample.target));
        }
    }
    // No target was set inside the window, so the held one becomes a level line across all of it.
    if (targets.isEmpty() && lastTarget)
        targets.append({start, double(*lastTarget)});
    // The last target stays in force until now, so its line runs on to the right edge.
    if (!targets.isEmpty())
        targets.append({end, targets.last().y()});
    // Each series is swapped as a whole, so it never shows a half-built curve.
    position_->replace(positions);
    angle_->replace(angles);
    target_->replace(targets);
    FitValueAxes(low, high);
}

void PositionPlotWindow::FitValueAxes(double low, double high)
{
    // Crossed bounds mean there was nothing to plot, and the axis then centres on the servo's
    // middle position.
    if (low > high)
        low = high = servo::kCentrePosition;
    const double middle = (low + high) / 2;
    // The tenth added leaves a margin above and below the curve. A shaft still at 8000 gets a span
    // of 440, so the axis runs from 7780 to 8220.
    const double span = std::max(high - low, kSmallestSpan) * 1.1;
    const double bottom = std::max(0.0, middle - span / 2);
    // The top is measured from the clamped bottom, so near zero the range slides up and keeps its
    // span: a still shaft at 100 gives 0 to 440. At the upper limit the range is cut short
    // instead.
    const double top = std::min(double(servo::kLargestTarget), bottom + span);
    positionAxis_->setRange(bottom, top);
    // Both axes take the same two bounds, so an angle point lies level with its position point.
    // Changing one range alone would pull the curves apart.
    angleAxis_->setRange(AngleOfPositionExactly(bottom), AngleOfPositionExactly(top));
}

QByteArray PositionPlotWindow::CsvBytes() const
{
    // Column names are for programs that read the file: the same in every language.
    QString text = CsvLine({QStringLiteral("seconds"), QStringLiteral("id"), QStringLiteral("position"),
                            QStringLiteral("angle"), QStringLiteral("target")});
    for (const PositionSample& sample : feed_.Samples()) {
        // A missing value becomes an empty field, which keeps the columns aligned and cannot be
        // mistaken for a real 0.
        const QString position = sample.position ? QString::number(*sample.position) : QString();
        const QString angle = sample.position ? Number(AngleOfPositionExactly(*sample.position), 3) : QString();
        const QString target = sample.target ? QString::number(*sample.target) : QString();
        text += CsvLine({Number(sample.seconds, 3), QString::number(sample.id), position, angle, target});
    }
    return text.toUtf8();
}

QByteArray PositionPlotWindow::PngBytes()
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // Grabs the widget at its current size, so resizing the window changes the size of the
    // picture.
    view_->grab().save(&buffer, "PNG");
    return bytes;
}

void PositionPlotWindow::ExportCsv()
{
    const ExportKind csv{tr("CSV files (*.csv)|*.csv|All files|*"), QStringLiteral(".csv")};
    // SaveExport writes the chosen name back into csvName_, which makes it the next suggestion.
    // The bytes are built only after the choice, from what the feed holds by then.
    SaveExport(dialogs_, this, csv, csvName_, [this] { return CsvBytes(); });
}

void PositionPlotWindow::ExportPng()
{
    const ExportKind png{tr("PNG images (*.png)|*.png|All files|*"), QStringLiteral(".png")};
    SaveExport(dialogs_, this, png, pngName_, [this] { return PngBytes(); });
}

}  // namespace torvane::ui::tools
