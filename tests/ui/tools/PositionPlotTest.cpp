// The position plot: fed by the positions the window learns without a
// transaction of its own; every position of a FREE following run arrives in
// order; a move's target is a step; its exports parse back.
#include <QImage>
#include <QLineSeries>
#include <QValueAxis>
#include <QPushButton>
#include <QtTest>

#include "WindowRig.h"
#include "files/FileBytes.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <functional>

namespace torvane::ui::tools_test {

using namespace torvane::ui::test;
namespace {

constexpr int kServoId = 2;

// For servo 2 the request is 0x82, 0x00, 0x00. Servo and line must match exactly, so a frame for
// another ID or of another length is not one.
bool IsFreeRequest(const sim::Bytes& frame)
{
    return frame == sim::Bytes{static_cast<std::uint8_t>(0x80 | kServoId), 0x00, 0x00};
}

// The position comes in two parts of seven bits, high part first: 58 and 76 give 58 * 128 + 76 =
// 7500. at() throws on a shorter answer, so callers leave out the empty ones.
int PositionOfAnswer(const sim::Bytes& answer) { return answer.at(1) * 128 + answer.at(2); }

}  // namespace

class PositionPlotTest : public QObject {
    Q_OBJECT

private slots:
    void freeFollowingRunArrivesWholeAndInOrder();
    void moveTargetsAreASteplineAndExportsParseBack();
    void anotherUsersFileIsLeftAloneAndTheUserToldWhy();
};

void PositionPlotTest::freeFollowingRunArrivesWholeAndInOrder()
{
    WindowRig rig({.servos = {Servo(kServoId, 2)}, .tools = true});
    TForm1& f = rig.form();
    rig.Select(kServoId, 2);
    tools::PositionPlotWindow& plot = rig.tools().OpenPlot();

    f.Free->SetChecked(true);
    QVERIFY(f.Tch->Enabled());
    QTRY_VERIFY_WITH_TIMEOUT(rig.tools().Feed().Samples().size() >= 12, 10000);
    f.Free->SetChecked(false);
    QTest::qWait(150);  // a tick under way ends

    // The servo's answers to the free requests, as the line carried them.
    std::vector<int> answered;
    // A request without an answer yields no position, so it is skipped here and must not appear in
    // the feed either.
    for (const auto& [frame, answer] : rig.Exchanges()) {
        QVERIFY2(IsFreeRequest(frame), "the plot asked for nothing of its own");
        if (!answer.empty())
            answered.push_back(PositionOfAnswer(answer));
    }
    std::vector<int> fed;
    // Starts below zero so that a first sample at 0 seconds passes; equal times are allowed, going
    // back is not.
    double last = -1;
    for (const tools::PositionSample& sample : rig.tools().Feed().Samples()) {
        QVERIFY(sample.position);
        QVERIFY(!sample.target);
        QCOMPARE(sample.id, kServoId);
        QVERIFY(sample.seconds >= last);
        last = sample.seconds;
        fed.push_back(*sample.position);
    }
    // Comparing the whole lists catches a lost, doubled or swapped position alike.
    QCOMPARE(fed, answered);
    // Turned by hand, the shaft moved: the run is not one value repeated.
    QVERIFY(std::adjacent_find(fed.begin(), fed.end(), std::not_equal_to<>()) != fed.end());

    plot.Refresh();
    const QList<QPointF> points = plot.PositionSeries().points();
    // One point for each sample; checking the size first also keeps the indexing below within the
    // list.
    QCOMPARE(std::size_t(points.size()), fed.size());
    for (std::size_t i = 0; i < fed.size(); ++i)
        QCOMPARE(points[qsizetype(i)].y(), double(fed[i]));
    QCOMPARE(plot.AngleSeries().points().size(), points.size());
    QCOMPARE(plot.AngleSeries().points().last().y(), tools::AngleOfPositionExactly(fed.back()));
    // The time axis keeps its full width however short the run was.
    QCOMPARE(plot.TimeAxis().max() - plot.TimeAxis().min(), tools::PositionPlotWindow::kShownSeconds);
}

void PositionPlotTest::moveTargetsAreASteplineAndExportsParseBack()
{
    WindowRig rig({.servos = {Servo(kServoId, 0)}, .tools = true});
    TForm1& f = rig.form();
    rig.Select(kServoId, 0);
    tools::PositionPlotWindow& plot = rig.tools().OpenPlot();
    Word enter = 13;
    // Each target goes through the key handler as if typed and entered. The wait afterwards puts
    // time between the two moves, so the step has a width.
    for (const char* target : {"8000", "6000"}) {
        f.Move_E->SetText(QString::fromLatin1(target));
        f.Move_EKeyDown(f.Move_E, enter, {});
        QTest::qWait(30);
    }
    f.READ_BTNClick(f.READ_BTN);  // its free request brings one more position
    const auto& samples = rig.tools().Feed().Samples();
    // Each move adds a sample that holds a target, and the read adds one that holds none.
    QCOMPARE(samples.size(), std::size_t{3});
    QCOMPARE(samples[0].target, std::optional<int>(8000));
    QCOMPARE(samples[1].target, std::optional<int>(6000));
    QVERIFY(!samples[2].target);

    // Pause freezes the view; resuming shows what came meanwhile.
    plot.PauseButton().click();
    plot.Refresh();
    plot.PauseButton().click();
    const QList<QPointF> steps = plot.TargetSeries().points();
    // 8000 from the first move, a vertical step to 6000 at the second, held to the end.
    QCOMPARE(steps.size(), 4);
    QCOMPARE(steps[0], QPointF(samples[0].seconds, 8000));
    QCOMPARE(steps[1], QPointF(samples[1].seconds, 8000));
    QCOMPARE(steps[2], QPointF(samples[1].seconds, 6000));
    // Only the height is compared; the time at which the held line ends is left open.
    QCOMPARE(steps[3].y(), 6000.0);

    // The name is given without an extension; the export has to add it, as the file is read back
    // from plot.csv.
    const QString csv = QString::fromStdString(rig.sandbox().path("plot").string());
    rig.dialogs().saveAs = csv;
    plot.ExportCsv();
    const QStringList lines = QString::fromStdString(files::ReadWholeFile(rig.sandbox().path("plot.csv")))
                                      .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // The header and three samples. Skipping empty parts drops the piece after a final line break.
    QCOMPARE(lines.size(), 4);
    QCOMPARE(lines[0], QStringLiteral("seconds,id,position,angle,target"));
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const QStringList fields = lines[qsizetype(i) + 1].split(QLatin1Char(','));
        // A missing value still keeps its place between the commas: split keeps empty fields, so a
        // sample without a position has five as well.
        QCOMPARE(fields.size(), 5);
        // Times are written to the millisecond, so 1.23456 is expected back as 1.235.
        QCOMPARE(fields[0].toDouble(), std::round(samples[i].seconds * 1000) / 1000);
        QCOMPARE(fields[1].toInt(), kServoId);
        QCOMPARE(fields[2], samples[i].position ? QString::number(*samples[i].position) : QString());
        QCOMPARE(fields[4], samples[i].target ? QString::number(*samples[i].target) : QString());
    }

    rig.dialogs().saveAs = QString::fromStdString(rig.sandbox().path("plot.png").string());
    plot.ExportPng();
    QImage image;
    // Naming the format makes the load fail if the content is anything but PNG, whatever the file
    // is called.
    QVERIFY(image.load(rig.dialogs().saveAs, "PNG"));
    QVERIFY(image.width() > 100 && image.height() > 100);
    // No message box appeared during either export.
    QVERIFY(rig.dialogs().BoxTexts().isEmpty());
}

void PositionPlotTest::anotherUsersFileIsLeftAloneAndTheUserToldWhy()
{
    // Giving a file away with chown takes root's rights, so the test is skipped for other users.
    if (::geteuid() != 0)
        QSKIP("needs root to give the file to another user");
    WindowRig rig({.servos = {Servo(kServoId, 0)}, .tools = true});
    rig.Select(kServoId, 0);
    tools::PositionPlotWindow& plot = rig.tools().OpenPlot();
    const std::filesystem::path foreign = rig.sandbox().path("foreign.csv");
    files::ReplaceWholeFile(foreign, "kept\n");
    QVERIFY(::chown(foreign.c_str(), 65534, 65534) == 0);
    rig.dialogs().saveAs = QString::fromStdString(foreign.string());
    // Root may write to the file whatever its owner, so file permissions alone would not stop this
    // export; the refusal has to come from the program.
    plot.ExportCsv();
    QCOMPARE(files::ReadWholeFile(foreign), std::string("kept\n"));
    // Exactly one message: the refusal is neither silent nor repeated.
    QCOMPARE(rig.dialogs().BoxTexts().size(), 1);
}

}  // namespace torvane::ui::tools_test

QTEST_MAIN(torvane::ui::tools_test::PositionPlotTest)
#include "PositionPlotTest.moc"
