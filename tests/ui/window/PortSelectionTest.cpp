// The port box against real pseudo-terminals behind COMn links in a
// temporary port-map directory, and the settings file that remembers it.
#include <QAbstractItemView>
#include <QApplication>
#include <QtTest>

#include <signal.h>
#include <sys/resource.h>

#include <fstream>

#include "WindowTestSupport.h"
#include "comm/CommX.h"
#include "ui/StatusCaption.h"

using namespace torvane::ui;

namespace {

// Builds the whole caption that the window should show for a status, so the tests compare complete
// captions.
QString Status(const char* status) { return StatusCaption(QString::fromUtf8(status)); }

// Does what a user does with the list, without opening it. Selecting an item alone does not switch
// the port; CommPortCloseUp acts on the selection. The name must already be in the list, since
// findText gives -1 otherwise.
void Choose(TForm1& form, const QString& name)
{
    form.CommPort->SetItemIndex(form.CommPort->findText(name));
    form.CommPortCloseUp(form.CommPort);
}

}  // namespace

// Each test builds a sandbox with its own port-map folder and settings file, links
// pseudo-terminals into it as COMn, and then makes a window that reads both. Links must exist
// before MakeWindow to be listed at start; later changes show up once the list is opened again.
// Opening the list rebuilds it, closing it opens or closes the port, and closing the window writes
// the choice to the settings file. The results are read from the caption, the tooltip of the port
// box and the serial component.
class PortSelectionTest : public QObject {
    Q_OBJECT

private slots:
    void portsAreSortedByNumberWithOffFirst();
    void comparePortNamesOrdersByNumber();
    void choosingAPortFromTheListOpensIt();
    void closingTheListUnchangedReopensThePort();
    void aMissingDeviceFailsWithItsReasonOnTheBox();
    void offClosesThePort();
    void aPortMapDirectoryOthersCanChangeIsNotListedAndTheBoxSaysWhy();
    void aCharacterDeviceThatIsNoTerminalFailsWithItsReason();
    void aVanishedPortShowsOffAfterTheListIsRebuilt();
    void theIndexIsSavedAtCloseAndRestoredAtStart();
    void theSavedNameIsChosenWhereverItIsInTheList();
    void aPortAddedOrRemovedBetweenRunsOpensNoOtherDevice();
    void aSavedIndexOutsideTheListSelectsOff();
    void withoutASettingsFileTheWindowStartsOffAndCreatesIt();
    void anUnwritableSettingsFolderLosesNothingAndCrashesNothing();
    void closingStopsTheFollowTimerBeforeThePortCloses();
    void aSaveThatKeepsFailingIsShownOnceAndTheNextCloseCloses();
};

void PortSelectionTest::portsAreSortedByNumberWithOffFirst()
{
    test::Sandbox sandbox;
    // Created out of order, and with a two-digit number, so neither creation order nor a plain
    // text sort, which puts COM10 before COM3, would pass.
    test::LinkedPty com10(sandbox.PortMapDir(), 10), com3(sandbox.PortMapDir(), 3), com1(sandbox.PortMapDir(), 1);
    std::ofstream(sandbox.PortMapDir() / "COMx");  // no number: never listed
    auto form = sandbox.MakeWindow();
    const QStringList items = form->CommPort->Items();
    QCOMPARE(items.front(), QStringLiteral("OFF"));
    QVERIFY(!items.contains(QStringLiteral("COMx")));
    QVERIFY(items.indexOf("COM1") < items.indexOf("COM3"));
    QVERIFY(items.indexOf("COM3") < items.indexOf("COM10"));
    // Item 0 is OFF, so the first pair compared is items 1 and 2. A result strictly below zero
    // also rules out two equal ports side by side.
    for (int i = 2; i < items.size(); ++i)
        QVERIFY(TForm1::ComparePortNames(items, i - 1, i) < 0);
    // Each port's device is shown on its item.
    const int com3Index = items.indexOf("COM3");
    QCOMPARE(form->CommPort->itemData(com3Index, Qt::ToolTipRole).toString(),
             QString::fromStdString(com3.LinkPath().string()));
}

void PortSelectionTest::comparePortNamesOrdersByNumber()
{
    const QStringList names{"COM2", "COM10", "COM2", "COMx", "com3"};
    // Each case holds two indexes into names and the expected sign. {0, 1, -1} puts COM2 before
    // COM10, {3, 1, 1} puts the numberless COMx after COM10, and {4, 0, 1} compares "com3" by its
    // number despite the lower case.
    const std::tuple<int, int, int> cases[] = {{0, 1, -1}, {1, 0, 1}, {0, 2, 0}, {3, 1, 1}, {1, 3, -1}, {4, 0, 1}};
    for (auto [i, j, expected] : cases)
        QCOMPARE(TForm1::ComparePortNames(names, i, j), expected);
}

void PortSelectionTest::choosingAPortFromTheListOpensIt()
{
    test::Sandbox sandbox;
    auto form = sandbox.MakeWindow();
    form->show();
    QApplication::setActiveWindow(form.get());
    // The key press further down needs an active window, so the test waits for one.
    QVERIFY(QTest::qWaitForWindowActive(form.get()));
    QCOMPARE(form->Caption(), Status("COM OFF"));
    // The port appears after start: opening the list rebuilds it.
    test::LinkedPty com4(sandbox.PortMapDir(), 4);
    form->CommPort->showPopup();
    // Looked up only after showPopup, because the list built at start does not hold COM4 yet.
    const int index = form->CommPort->findText("COM4");
    // Rules out both a missing item (-1) and OFF (0).
    QVERIFY(index > 0);
    QTRY_VERIFY(form->CommPort->view()->isVisible());
    form->CommPort->view()->setCurrentIndex(form->CommPort->view()->model()->index(index, 0));
    // Return goes to the popup's view, as a real choice would, and not through the Choose helper.
    // The caption follows through the event loop, hence the retrying compare after it.
    QTest::keyClick(form->CommPort->view(), Qt::Key_Return);
    QTRY_COMPARE(form->Caption(), Status("COM4 OK"));
    QVERIFY(form->CommX1->IsOpen());
    QCOMPARE(form->CommX1->PortNo(), 4);
    QCOMPARE(form->CommX1->BitRate(), 115200);
    QVERIFY(form->CommPort->toolTip().contains(QStringLiteral("COM4")));
}

void PortSelectionTest::closingTheListUnchangedReopensThePort()
{
    test::Sandbox sandbox;
    test::LinkedPty com3(sandbox.PortMapDir(), 3);
    auto form = sandbox.MakeWindow();
    Choose(*form, "COM3");
    QCOMPARE(form->Caption(), Status("COM3 OK"));
    // Overwrites the caption, so the "COM3 OK" checked below can only come from a new report on
    // the port.
    form->SetStatus(QStringLiteral("Vesk>READ OK"));
    form->CommPortDropDown(form->CommPort);
    form->CommPortCloseUp(form->CommPort);
    QCOMPARE(form->Caption(), Status("COM3 OK"));
    QVERIFY(form->CommX1->IsOpen());
}

void PortSelectionTest::aMissingDeviceFailsWithItsReasonOnTheBox()
{
    test::Sandbox sandbox;
    test::LinkedPty com7(sandbox.PortMapDir(), 7);
    auto form = sandbox.MakeWindow();
    com7.Unlink();  // gone after the list was made
    Choose(*form, "COM7");
    QCOMPARE(form->Caption(), Status("COM7 NG"));
    // The number is kept although the open failed. The COMx case below depends on this: with no
    // number of its own it reports COM7 again.
    QCOMPARE(form->CommX1->PortNo(), 7);
    QVERIFY(!form->CommX1->IsOpen());
    const QString why = form->CommPort->toolTip();
    QVERIFY2(why.contains(QStringLiteral("COM7")) && why.contains(QStringLiteral("the device is missing (unplugged?)")),
             qPrintable(why));
    // An item whose name carries no number fails the same way, with the previous number.
    form->CommPort->addItem(QStringLiteral("COMx"));
    Choose(*form, "COMx");
    QCOMPARE(form->Caption(), Status("COM7 NG"));
}

void PortSelectionTest::aPortMapDirectoryOthersCanChangeIsNotListedAndTheBoxSaysWhy()
{
    test::Sandbox sandbox;
    test::LinkedPty com3(sandbox.PortMapDir(), 3);
    // Write access for everyone makes the window refuse the folder as a whole, so the valid COM3
    // link in it is not listed either. This must happen before the window reads the folder.
    std::filesystem::permissions(sandbox.PortMapDir(), std::filesystem::perms::all);
    auto form = sandbox.MakeWindow();
    QVERIFY(!form->CommPort->Items().contains(QStringLiteral("COM3")));
    const QString dir = QString::fromStdString(sandbox.PortMapDir().string());
    // A single arg call replaces both %1 marks with the folder.
    const QString why =
            QStringLiteral("the port-map directory %1 is not used: %1 can be written by other users").arg(dir);
    QVERIFY2(form->CommPort->toolTip().contains(why), qPrintable(form->CommPort->toolTip()));
    // Choosing a port keeps the reason beside the port's own detail.
    Choose(*form, "OFF");
    QVERIFY2(form->CommPort->toolTip().contains(why), qPrintable(form->CommPort->toolTip()));
    // Once the folder is private again, the next look at the list shows the port and no reason.
    std::filesystem::permissions(sandbox.PortMapDir(), std::filesystem::perms::owner_all);
    form->CommPortDropDown(form->CommPort);
    QVERIFY(form->CommPort->Items().contains(QStringLiteral("COM3")));
    // Searches for the folder's path and not the full sentence, so a reworded complaint about it
    // would be caught too.
    QVERIFY2(!form->CommPort->toolTip().contains(dir), qPrintable(form->CommPort->toolTip()));
}

void PortSelectionTest::aCharacterDeviceThatIsNoTerminalFailsWithItsReason()
{
    test::Sandbox sandbox;
    test::LinkedPty com6(sandbox.PortMapDir(), 6);
    auto form = sandbox.MakeWindow();
    // A device of another class is never listed, so the link changes between
    // the listing and the choice: the open itself must refuse it.
    QVERIFY(form->CommPort->Items().contains(QStringLiteral("COM6")));
    // The old link has to go first, because create_symlink fails on a path that exists. /dev/null
    // is a character device but no terminal, so it gets past a check of the file type alone.
    com6.Unlink();
    std::filesystem::create_symlink("/dev/null", sandbox.PortMapDir() / "COM6");
    Choose(*form, "COM6");
    QCOMPARE(form->Caption(), Status("COM6 NG"));
    QVERIFY(!form->CommX1->IsOpen());
    const QString why = form->CommPort->toolTip();
    QVERIFY2(why.contains(QStringLiteral("COM6")) && why.contains(QStringLiteral("not a serial device")),
             qPrintable(why));
}

void PortSelectionTest::offClosesThePort()
{
    test::Sandbox sandbox;
    test::LinkedPty com2(sandbox.PortMapDir(), 2);
    auto form = sandbox.MakeWindow();
    Choose(*form, "COM2");
    QVERIFY(form->CommX1->IsOpen());
    Choose(*form, "OFF");
    QCOMPARE(form->Caption(), Status("COM OFF"));
    QVERIFY(!form->CommX1->IsOpen());
}

void PortSelectionTest::aVanishedPortShowsOffAfterTheListIsRebuilt()
{
    test::Sandbox sandbox;
    test::LinkedPty com3(sandbox.PortMapDir(), 3);
    auto form = sandbox.MakeWindow();
    Choose(*form, "COM3");
    com3.Unlink();
    // Rebuilding the list moves the selection to OFF, since COM3 is no longer there.
    form->CommPortDropDown(form->CommPort);
    QCOMPARE(form->CommPort->Text(), QStringLiteral("OFF"));
    // The port stays open while the list is down. It is closed only when the list closes and the
    // selection is acted on.
    QVERIFY(form->CommX1->IsOpen());
    form->CommPortCloseUp(form->CommPort);
    QCOMPARE(form->Caption(), Status("COM OFF"));
    QVERIFY(!form->CommX1->IsOpen());
}

void PortSelectionTest::theIndexIsSavedAtCloseAndRestoredAtStart()
{
    test::Sandbox sandbox;
    test::LinkedPty com1(sandbox.PortMapDir(), 1), com3(sandbox.PortMapDir(), 3);
    int index = 0;
    {
        auto form = sandbox.MakeWindow();
        Choose(*form, "COM3");
        // Read from the list instead of written as a number, and used again below to build the
        // file by hand.
        index = form->CommPort->ItemIndex();
        // Closing the window both saves the choice and closes the port. The block then destroys
        // this window before the next one is made.
        QVERIFY(form->close());
        QVERIFY(!form->CommX1->IsOpen());
    }
    // Compared byte for byte: CRLF line ends, the name beside the index, and a blank line after
    // the section.
    QCOMPARE(sandbox.ReadSettings(),
             "[TorvPort]\r\nCommPort=" + std::to_string(index) + "\r\nCommPortName=COM3\r\n\r\n");
    // A file without the name: the key is found whatever its case and blanks,
    // and the start leaves the file as it is.
    const std::string saved = "[Other]\r\nkeep=1\r\n[TorvPort]\r\n  commport = " + std::to_string(index) + " \r\n";
    sandbox.WriteSettings(saved);
    auto form = sandbox.MakeWindow();
    QCOMPARE(form->CommPort->Text(), QStringLiteral("COM3"));
    QCOMPARE(form->Caption(), Status("COM3 OK"));
    // COM3 was found through the index alone, yet no name has been added to the file: only closing
    // writes the choice.
    QCOMPARE(sandbox.ReadSettings(), saved);
}

void PortSelectionTest::theSavedNameIsChosenWhereverItIsInTheList()
{
    struct Case {
        const char* settings;
        const char* chosen;
        const char* status;
    };
    // COM1 is item 1 and COM3 item 2.
    const Case cases[] = {
            {"CommPort=1\r\nCommPortName=COM3", "COM3", "COM3 OK"},
            {" commportname = com3 \r\nCommPort=1", "COM3", "COM3 OK"},
            {"CommPort=2\r\nCommPortName=COM9", "OFF", "COM OFF"},
            {"CommPort=2\r\nCommPortName=", "OFF", "COM OFF"},
            {"CommPort=2\r\nCommPortName=OFF", "OFF", "COM OFF"},
            {"CommPort=2", "COM3", "COM3 OK"},
    };
    for (const Case& c : cases) {
        test::Sandbox sandbox;
        test::LinkedPty com1(sandbox.PortMapDir(), 1), com3(sandbox.PortMapDir(), 3);
        sandbox.WriteSettings(std::string("[TorvPort]\r\n") + c.settings + "\r\n");
        auto form = sandbox.MakeWindow();
        QVERIFY2(form->CommPort->Text() == QLatin1String(c.chosen), c.settings);
        QVERIFY2(form->Caption() == Status(c.status), c.settings);
        // QByteArray compares the characters; comparing the two C strings directly would compare
        // pointers.
        QCOMPARE(form->CommX1->IsOpen(), QByteArray(c.chosen) != "OFF");
    }
}

// The index alone would open whatever device has it now, and pulse DTR on it.
void PortSelectionTest::aPortAddedOrRemovedBetweenRunsOpensNoOtherDevice()
{
    test::Sandbox sandbox;
    test::LinkedPty com1(sandbox.PortMapDir(), 1), com3(sandbox.PortMapDir(), 3);
    // The comment line checks that saving keeps what it does not own. The old index of 0 is
    // replaced in its place and the name is added below it.
    sandbox.WriteSettings("; chosen by hand\r\n[TorvPort]\r\nCommPort=0\r\n");
    {
        auto form = sandbox.MakeWindow();
        Choose(*form, "COM3");
        QVERIFY(form->close());
    }
    QCOMPARE(sandbox.ReadSettings(),
             std::string("; chosen by hand\r\n[TorvPort]\r\nCommPort=2\r\nCommPortName=COM3\r\n\r\n"));

    // COM2 appears and takes item 2: COM3 is still the one opened.
    test::LinkedPty com2(sandbox.PortMapDir(), 2);
    {
        auto form = sandbox.MakeWindow();
        // The list is now OFF, COM1, COM2, COM3, so the saved index 2 points at COM2. The saved
        // name leads to item 3 instead.
        QCOMPARE(form->CommPort->Text(), QStringLiteral("COM3"));
        QCOMPARE(form->CommX1->PortNo(), 3);
        QCOMPARE(form->Caption(), Status("COM3 OK"));
    }

    // COM3 is gone, and COM2 holds its old item: nothing is opened.
    com3.Unlink();
    auto form = sandbox.MakeWindow();
    // Item 2 exists and is COM2, but the saved name is not in the list, so the window selects OFF
    // and does not use the index.
    QCOMPARE(form->CommPort->ItemIndex(), 0);
    QCOMPARE(form->Caption(), Status("COM OFF"));
    QVERIFY(!form->CommX1->IsOpen());
}

void PortSelectionTest::aSavedIndexOutsideTheListSelectsOff()
{
    // Past the end, negative, and not a number. No name is saved in these files, so the index has
    // to be judged, and each one ends at OFF.
    for (const char* saved : {"CommPort=999", "CommPort=-1", "CommPort=two"}) {
        test::Sandbox sandbox;
        test::LinkedPty com1(sandbox.PortMapDir(), 1);
        sandbox.WriteSettings(std::string("[TorvPort]\r\n") + saved + "\r\n");
        auto form = sandbox.MakeWindow();
        QCOMPARE(form->CommPort->ItemIndex(), 0);
        QCOMPARE(form->Caption(), Status("COM OFF"));
    }
}

void PortSelectionTest::withoutASettingsFileTheWindowStartsOffAndCreatesIt()
{
    test::Sandbox sandbox;
    test::LinkedPty com1(sandbox.PortMapDir(), 1);
    auto form = sandbox.MakeWindow();
    QCOMPARE(form->CommPort->ItemIndex(), 0);
    // The file appears at start, before any close, and it is still empty because nothing has been
    // chosen or saved.
    QVERIFY(std::filesystem::exists(sandbox.SettingsFile()));
    QCOMPARE(sandbox.ReadSettings(), std::string());
}

void PortSelectionTest::anUnwritableSettingsFolderLosesNothingAndCrashesNothing()
{
    test::Sandbox sandbox;
    test::LinkedPty com1(sandbox.PortMapDir(), 1);
    // A "folder" that is a plain file can be written by nobody, root included.
    const auto notAFolder = sandbox.path("not-a-folder");
    std::ofstream(notAFolder) << "x";
    const auto config = sandbox.path("config");
    // The fallback file is expected under this folder, so it must be set before the window looks
    // for a place for its settings.
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(config.string()));
    TForm1Options options;
    options.portMapDirectory = sandbox.PortMapDir();
    options.settingsDirectory = notAFolder;
    // With the sandbox's dialogs in use, any box the window raises is recorded and can be checked
    // for below.
    options.dialogs = &sandbox.dialogs;
    {
        TForm1 form(options);
        QCOMPARE(form.Caption(), Status("COM OFF"));
        Choose(form, "COM1");
        QVERIFY(form.close());
    }
    // The plain file in the folder's place must stay untouched, and the detour to the fallback
    // raises no box.
    QCOMPARE(test::ReadFileBytes(notAFolder), std::string("x"));
    QVERIFY(sandbox.dialogs.boxes.empty());
    const auto fallback = config / "torvane" / "Torvane.ini";
    QVERIFY(test::ReadFileBytes(fallback).find("CommPort=") != std::string::npos);
    // A second window with the same unusable folder must find COM1 again, which shows that the
    // fallback is read as well as written.
    TForm1 again(options);
    QCOMPARE(again.CommPort->Text(), QStringLiteral("COM1"));
}

void PortSelectionTest::closingStopsTheFollowTimerBeforeThePortCloses()
{
    // Closes the window once with Free checked and once without. The unchecked pass shows that
    // closing does not click a box that is already off.
    for (const bool free : {true, false}) {
        test::Sandbox sandbox;
        test::LinkedPty com5(sandbox.PortMapDir(), 5);
        auto form = sandbox.MakeWindow();
        Choose(*form, "COM5");
        form->IdNumber->SetItemIndex(2);
        form->Free->SetChecked(free);
        QCOMPARE(form->Tch->Enabled(), free);
        // Keeps the window's own handler so that the wrapper can still run it. A wrapper that
        // called form->Free->OnClick would call itself.
        const auto freeClick = form->Free->OnClick;
        int clicks = 0;
        bool portOpenWhenFreed = false;
        form->Free->OnClick = [&](controls::TObject* sender) {
            ++clicks;
            portOpenWhenFreed = form->CommX1->IsOpen();
            freeClick(sender);
        };
        QVERIFY(form->close());
        QCOMPARE(clicks, free ? 1 : 0);
        // True in the checked pass: the handler ran while the port was still open, so following
        // stops before the port closes. In the unchecked pass the handler never runs and the value
        // stays false.
        QCOMPARE(portOpenWhenFreed, free);
        QVERIFY(!form->Tch->Enabled());
        QVERIFY(!form->CommX1->IsOpen());
    }
}

// A disk that stays full: the failed save is shown and keeps the window open
// once; the next close closes without trying again, and the file is intact.
void PortSelectionTest::aSaveThatKeepsFailingIsShownOnceAndTheNextCloseCloses()
{
    test::Sandbox sandbox;
    test::LinkedPty com1(sandbox.PortMapDir(), 1);
    // The line of 200 semicolons makes the file far longer than the 40-byte limit set below, so
    // writing it again in full cannot succeed.
    const std::string saved = "; kept by hand\r\n" + std::string(200, ';') + "\r\n[TorvPort]\r\nCommPort=0\r\n";
    sandbox.WriteSettings(saved);
    auto form = sandbox.MakeWindow();
    Choose(*form, "COM1");

    // A file-size limit below the file's size stops every write, root's too.
    ::signal(SIGXFSZ, SIG_IGN);
    rlimit before{};
    QCOMPARE(::getrlimit(RLIMIT_FSIZE, &before), 0);
    // Only the soft limit is lowered. The hard limit stays, so the process may raise the soft one
    // again afterwards.
    rlimit full = before;
    full.rlim_cur = 40;
    QCOMPARE(::setrlimit(RLIMIT_FSIZE, &full), 0);
    // The results go into variables and are checked only after the limit is lifted. A failing
    // QVERIFY returns at once and would leave the limit in force for the rest of the run.
    const bool closedFirst = form->close();
    const std::size_t boxesAfterFirst = sandbox.dialogs.boxes.size();
    const bool closedSecond = form->close();
    ::setrlimit(RLIMIT_FSIZE, &before);

    QVERIFY(!closedFirst);
    QCOMPARE(boxesAfterFirst, std::size_t{1});
    QVERIFY(closedSecond);
    // Still one box after two closes: the second close neither saved again nor complained.
    QCOMPARE(sandbox.dialogs.boxes.size(), std::size_t{1});
    QVERIFY(!form->CommX1->IsOpen());
    // The failed save must leave the old content whole, not cut off at the limit.
    QCOMPARE(sandbox.ReadSettings(), saved);
}

// Supplies main with the application object that widgets need. The moc include after it is
// required because the Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(PortSelectionTest)
#include "PortSelectionTest.moc"
