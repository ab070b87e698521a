// The tool buttons and shortcuts: each opens its own non-modal window beside
// the main window and brings it back to the front; attaching the tools moves
// no control of the main window and leaves its tab order as it was.
#include <QShortcut>
#include <QtTest>

#include <functional>
#include <map>

#include "WindowRig.h"

namespace torvane::ui::tools_test {

using namespace torvane::ui::test;
namespace {

// Any name other than "scan" or "plot" falls through to the monitor, so a mistyped tool name in
// the data table would quietly test the monitor window. The caller relies on a null pointer for a
// tool that has not been opened yet.
QWidget* OpenedBy(tools::WindowTools& tools, const QString& which)
{
    if (which == QLatin1String("scan"))
        return tools.Scan();
    if (which == QLatin1String("plot"))
        return tools.Plot();
    return tools.Monitor();
}

// Every named widget of the window with its place in the window.
std::map<QString, QRect> Places(QWidget& window)
{
    // Keyed by object name, so two widgets with the same name would share one entry and the later
    // one would win. Positions are mapped to the window rather than taken from geometry(), so
    // moving a panel also shows up as a move of everything inside it.
    std::map<QString, QRect> places;
    for (QWidget* child : window.findChildren<QWidget*>())
        if (!child->objectName().isEmpty() && !child->objectName().startsWith(QLatin1String("qt_")))
            places[child->objectName()] = QRect(child->mapTo(&window, QPoint(0, 0)), child->size());
    return places;
}

// The tab stops from the first one round to it again.
QStringList TabChain(TForm1& window)
{
    QStringList chain;
    QWidget* w = window.STR1_E;
    // Qt's focus chain is a ring, so the walk ends when it meets its starting widget again. The
    // test comes after the body because start and end are the same widget. The limit of 100 stops
    // a chain that never leads back to STR1_E once that many tab stops are collected.
    do {
        if (w->focusPolicy() & Qt::TabFocus)
            chain << w->objectName();
        w = w->nextInFocusChain();
    } while (w != window.STR1_E && chain.size() < 100);
    return chain;
}

}  // namespace

class ToolButtonsTest : public QObject {
    Q_OBJECT

private slots:
    void eachToolOpensFromItsButtonAndShortcut_data();
    void eachToolOpensFromItsButtonAndShortcut();
    void buttonsSitInTheFreeSpaceOfTheButtonBar();
    void mainWindowLayoutAndTabOrderStayAsTheyWere();
};

void ToolButtonsTest::eachToolOpensFromItsButtonAndShortcut_data()
{
    QTest::addColumn<QString>("tool");
    QTest::addColumn<bool>("byShortcut");
    QTest::addColumn<QString>("title");
    for (const bool shortcut : {false, true}) {
        const char* how = shortcut ? "shortcut" : "button";
        // The titles are expected in Japanese because the test builds its rig without naming a
        // language.
        QTest::addRow("scan by %s", how) << QStringLiteral("scan") << shortcut << QString::fromUtf8("ラインスキャン");
        QTest::addRow("plot by %s", how) << QStringLiteral("plot") << shortcut << QString::fromUtf8("位置グラフ");
        QTest::addRow("monitor by %s", how) << QStringLiteral("monitor") << shortcut << QString::fromUtf8("通信モニタ");
    }
}

void ToolButtonsTest::eachToolOpensFromItsButtonAndShortcut()
{
    QFETCH(QString, tool);
    QFETCH(bool, byShortcut);
    QFETCH(QString, title);
    WindowRig rig({.tools = true});
    TForm1& f = rig.form();
    f.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f));
    tools::WindowTools& tools = rig.tools();
    const std::map<QString, std::pair<QAbstractButton*, Qt::Key>> ways{
            {QStringLiteral("scan"), {&tools.ScanButton(), Qt::Key_F}},
            {QStringLiteral("plot"), {&tools.PlotButton(), Qt::Key_P}},
            {QStringLiteral("monitor"), {&tools.MonitorButton(), Qt::Key_M}},
    };
    const auto open = [&] {
        const auto& [button, key] = ways.at(tool);
        if (byShortcut) {
            // Qt's default shortcut context matches only while the shortcut's window is active. On
            // the second call a tool window may have been in front since the first, so the main
            // window is activated again before the key is sent.
            f.activateWindow();
            QTest::keyClick(&f, key, Qt::ControlModifier);
        } else {
            QTest::mouseClick(button, Qt::LeftButton);
        }
    };

    // A tool window is made on demand: before the first opening its accessor must give null, or
    // the checks below would prove nothing about the button or key.
    QVERIFY(!OpenedBy(tools, tool));
    open();
    QWidget* window = OpenedBy(tools, tool);
    QVERIFY(window);
    QVERIFY(window->isVisible());
    QVERIFY(window->isWindow());
    QVERIFY(!window->isModal());
    QCOMPARE(window->windowTitle(), title);
    // Beside the main window, not over it.
    QVERIFY(window->frameGeometry().left() > f.frameGeometry().right());

    // Closed, then asked for again: the same window comes back.
    window->close();
    // Reading `window` after close() depends on close() hiding the tool window and not deleting
    // it. The pointer comparison below then shows that the second opening reuses the same object.
    QVERIFY(!window->isVisible());
    open();
    QCOMPARE(OpenedBy(tools, tool), window);
    QVERIFY(window->isVisible());
    // The main window still takes input: the tool window is not modal.
    QVERIFY(!QApplication::activeModalWidget());
}

void ToolButtonsTest::buttonsSitInTheFreeSpaceOfTheButtonBar()
{
    WindowRig rig({.tools = true});
    TForm1& f = rig.form();
    tools::WindowTools& tools = rig.tools();
    struct Expected {
        QAbstractButton* button;
        int left;
        QString tip;
    };
    const std::vector<Expected> expected{{&tools.ScanButton(), 73, QString::fromUtf8("ラインをスキャン")},
                                         {&tools.PlotButton(), 96, QString::fromUtf8("位置グラフ")},
                                         {&tools.MonitorButton(), 119, QString::fromUtf8("通信モニタ")}};
    // QRect::right() is the last column inside the rectangle, left + width - 1. The 22 pixel wide
    // buttons therefore cover 73 to 94, 96 to 117 and 119 to 140, one free column apart, and
    // strict comparisons are enough to rule out an overlap with the neighbours.
    const int readEnd = f.READ_BTN->geometry().right();
    const int openStart = f.OpenBtn->geometry().left();
    for (const Expected& e : expected) {
        QCOMPARE(e.button->parentWidget(), static_cast<QWidget*>(f.Panel1));
        QCOMPARE(e.button->geometry(), QRect(e.left, f.READ_BTN->y(), 22, 20));
        QVERIFY(e.button->geometry().left() > readEnd);
        QVERIFY(e.button->geometry().right() < openStart);
        QCOMPARE(e.button->toolTip(), e.tip);
        // Without a focus policy the button stays out of the tab order, and clicking it does not
        // take the focus from an edit.
        QCOMPARE(e.button->focusPolicy(), Qt::NoFocus);
        QVERIFY(!e.button->icon().isNull());
        for (QWidget* other : f.Panel1->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (other != e.button)
                QVERIFY2(!other->geometry().intersects(e.button->geometry()), qPrintable(other->objectName()));
    }
}

void ToolButtonsTest::mainWindowLayoutAndTabOrderStayAsTheyWere()
{
    // Two windows from one sandbox: `plain` shows the layout without tools, so the test needs no
    // list of expected places. The sandbox is declared first and so outlives both windows.
    test::Sandbox sandbox;
    const std::unique_ptr<TForm1> plain = sandbox.MakeWindow();
    const std::unique_ptr<TForm1> withTools = sandbox.MakeWindow();
    const tools::WindowTools tools(*withTools);

    QCOMPARE(withTools->size(), QSize(498, 313));
    std::map<QString, QRect> places = Places(*withTools);
    // erase() returns the number of entries removed, so this both proves that the button exists
    // under its name and takes it out before the comparison with the plain window.
    for (const char* added : {"ScanBtn", "PlotBtn", "MonitorBtn"})
        QVERIFY(places.erase(QString::fromLatin1(added)) == 1);
    QVERIFY(places == Places(*plain));
    QCOMPARE(TabChain(*withTools), TabChain(*plain));
    // Two empty or very short chains would also compare equal. The lower bound shows that the walk
    // really went through the window's tab stops.
    QVERIFY(TabChain(*plain).size() > 40);
}

}  // namespace torvane::ui::tools_test

QTEST_MAIN(torvane::ui::tools_test::ToolButtonsTest)
#include "ToolButtonsTest.moc"
