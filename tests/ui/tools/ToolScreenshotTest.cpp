// The README's pictures, rendered to PNGs in the build folder: the main
// window with a servo read, in Japanese (screenshot.png) and English
// (screenshot-en.png), and each tool window with data in it, in English as the
// README is (tool-scan.png, tool-plot.png, tool-monitor.png).
// scripts/screenshots runs this under Xvfb and copies them into docs/.
#include <QImage>
#include <QTableView>
#include <QtTest>

#include "WindowRig.h"

namespace torvane::ui::tools_test {

using namespace torvane::ui::test;

class ToolScreenshotTest : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { UseLanguage(Language::Japanese); }
    void rendersTheWindowInBothLanguages();
    void rendersEachToolWindow();
};

namespace {

// Saves the window's picture as `name` and checks it reads back whole.
void Save(QWidget& window, const char* name)
{
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QString path = QStringLiteral(TORVANE_ARTIFACT_DIR "/") + QLatin1String(name);
    QVERIFY(window.grab().save(path, "PNG"));
    QImage image;
    QVERIFY(image.load(path));
    QCOMPARE(image.size(), window.size() * window.devicePixelRatio());
}

}  // namespace

void ToolScreenshotTest::rendersTheWindowInBothLanguages()
{
    for (const auto& [language, name] :
         {std::pair{Language::Japanese, "screenshot.png"}, std::pair{Language::English, "screenshot-en.png"}}) {
        WindowRig rig({.servos = {Servo(1, 0, 60, 127)}, .tools = true, .language = language});
        TForm1& f = rig.form();
        f.show();
        rig.Select(1, 0);
        f.READ_BTNClick(f.READ_BTN);
        QCOMPARE(rig.Status(), QStringLiteral("Vesk>READ OK"));
        Save(f, name);
        if (QTest::currentTestFailed())
            return;
    }
}

void ToolScreenshotTest::rendersEachToolWindow()
{
    WindowRig rig({.servos = {Servo(3, 0, 41, 91), Servo(17, 1, 52, 102), Servo(30, 2, 63, 113)},
                   .tools = true,
                   .language = Language::English});
    TForm1& f = rig.form();
    f.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f));

    tools::LineScanWindow& scan = rig.tools().OpenScan();
    scan.ScanButton().click();
    QTRY_VERIFY_WITH_TIMEOUT(!scan.Scanning(), 60000);

    rig.Select(17, 1);
    tools::PositionPlotWindow& plot = rig.tools().OpenPlot();
    Word enter = 13;
    for (const char* target : {"9000", "6500", "8200"}) {
        f.Move_E->SetText(QString::fromLatin1(target));
        f.Move_EKeyDown(f.Move_E, enter, {});
        QTest::qWait(700);
    }
    f.Free->SetChecked(true);
    QTest::qWait(2500);
    f.Free->SetChecked(false);
    QTest::qWait(150);
    plot.Refresh();

    tools::TransactionMonitorWindow& monitor = rig.tools().OpenMonitor();
    f.READ_BTNClick(f.READ_BTN);
    rig.tools().Log().Flush();
    monitor.Table().scrollToBottom();

    const std::pair<QWidget*, const char*> shots[] = {
            {&scan, "tool-scan.png"}, {&plot, "tool-plot.png"}, {&monitor, "tool-monitor.png"}};
    for (const auto& [window, name] : shots)
        Save(*window, name);
}

}  // namespace torvane::ui::tools_test

QTEST_MAIN(torvane::ui::tools_test::ToolScreenshotTest)
#include "ToolScreenshotTest.moc"
