// The open and save buttons on the real window: the bytes a save writes, the
// dialogs' file names and filters, loading broken files into the controls,
// failed saves, cancelled dialogs, and a file taken back to the virtual servo.
// File dialogs and message boxes are answered through the dialog seam.
#include <QFile>
#include <QtTest>

#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "WindowTestSupport.h"
#include "files/FileBytes.h"
#include "files/SvbFile.h"
#include "servo/Angles.h"
#include "sim/ServoLine.h"
#include "ui/MessageDialog_u.h"

using namespace torvane::ui;
namespace fs = std::filesystem;
using namespace std::string_literals;

namespace {

// The thirteen values the files hold, as the controls show them; a default
// value is the file's read default for its key.
struct ParameterFileValues {
    // The read defaults differ on purpose from what the controls show after start: STR falls back
    // to 100 here but starts at 60, SPD to 100 but starts at 127. A missing key and a reset
    // control therefore give different numbers.
    int str = 100;
    int spd = 100;
    int tmp = 128;
    int cur = 128;
    int punch = 5;
    int dband = 3;
    int dump = 128;
    int saf = 100;
    bool reverse = false;
    bool krkr = false;
    bool slave = false;
    // limL belongs to the UPLIM slider and limR to LWLIM, so the L value is the larger one: 11500
    // against 3500.
    int limL = 11500;
    int limR = 3500;

    bool operator==(const ParameterFileValues&) const = default;
};

// Written by hand: what a save right after start must put on disk.
const std::string kFactoryFile =
        "[Torvane]\r\nSTR=60\r\nSPD=127\r\nTMP=128\r\nCUR=128\r\nPUNCH=1\r\nDBAND=2\r\nDUMP=128\r\nSAF=250\r\n"
        "REVERSE=0\r\nKRKR=0\r\nSLAVE=0\r\nLIM_L=11500\r\nLIM_R=3500\r\n\r\n";

// Every control at the other end of its range from the factory defaults.
const ParameterFileValues kOtherValues{127, 1, 0, 255, 10, 5, 1, 10, true, true, true, 8000, 7000};
// The same thirteen values as kOtherValues, spelled out as file text; change the two together. The
// failed-save test also uses it as the old content that must survive.
const std::string kOtherFile =
        "[Torvane]\r\nSTR=127\r\nSPD=1\r\nTMP=0\r\nCUR=255\r\nPUNCH=10\r\nDBAND=5\r\nDUMP=1\r\nSAF=10\r\n"
        "REVERSE=1\r\nKRKR=1\r\nSLAVE=1\r\nLIM_L=8000\r\nLIM_R=7000\r\n\r\n";

// Filled by position, so the order must follow the struct's fields. These are the numbers of
// kFactoryFile, and ResetToDefaults must bring them back.
const ParameterFileValues kFactoryValues{60, 127, 128, 128, 1, 2, 128, 250, false, false, false, 11500, 3500};

// Label and pattern alternate between the bars, and the filter index counts the pairs from 1:
// index 1 is *.SVB, index 2 is *.*.
const QString kFilter = QStringLiteral("*.SVB|*.SVB|*.*|*.*");

// With accept false the name and filter index are ignored, and the dialog counts as cancelled.
struct FileAnswer {
    bool accept = false;
    fs::path fileName;
    int filterIndex = 1;
};

// Answers each file dialog with the next queued answer (cancel when none is
// left) and keeps what each dialog was shown with.
class FileAnsweringDialogs : public test::AnsweringDialogs {
public:
    bool ExecuteFileDialog(QWidget*, FileDialogRequest& request) override
    {
        // Copied before the answer is filled in, so the record holds what the window offered and
        // not what the test chose.
        requests.push_back(request);
        // A dialog no test queued an answer for is cancelled instead of blocking the run; the
        // tests that count requests would notice it.
        if (answers.empty())
            return false;
        // Taken by value because pop_front destroys the queued element.
        const FileAnswer answer = answers.front();
        answers.pop_front();
        if (!answer.accept)
            return false;
        request.fileName = QFile::decodeName(answer.fileName.c_str());
        request.filterIndex = answer.filterIndex;
        return true;
    }

    // Used up front to back by open and save dialogs alike; a queued cancel takes a place too.
    std::deque<FileAnswer> answers;
    std::vector<FileDialogRequest> requests;
};

// One window with its own folders and dialog answers. Members are destroyed in reverse order, so
// the window goes first, while the dialogs it points to and the sandbox folders still exist.
struct Fixture {
    test::Sandbox sandbox;
    FileAnsweringDialogs dialogs;
    std::unique_ptr<TForm1> form;
    fs::path dir;

    // An empty path selects the sandbox's own port map; the servo test passes the folder its
    // virtual line is linked into.
    explicit Fixture(const fs::path& portMapDirectory = {})
    {
        TForm1Options options;
        options.portMapDirectory = portMapDirectory.empty() ? sandbox.PortMapDir() : portMapDirectory;
        options.settingsDirectory = sandbox.SettingsDir();
        options.arguments = {QStringLiteral("Torvane15")};
        options.dialogs = &dialogs;
        form = std::make_unique<TForm1>(options);
        // A folder apart from the port map and settings, so that Tree(dir) counts just the
        // parameter files a test made.
        dir = sandbox.path("files");
        fs::create_directories(dir);
    }

    // The answer has to be queued before the click, because click() runs the handler, dialog
    // included, before it returns. The result can be checked right after the call.
    void Save(const fs::path& name, int filterIndex)
    {
        dialogs.answers.push_back({true, name, filterIndex});
        form->SaveBtn->click();
    }

    void Open(const fs::path& name)
    {
        dialogs.answers.push_back({true, name, 1});
        form->OpenBtn->click();
    }
};

// Binary mode keeps CRLF and zero bytes as given, and an existing file is cut to nothing first.
// The temporary stream closes at the end of the statement, so the bytes are written out before the
// caller goes on.
void Spit(const fs::path& file, const std::string& bytes) { std::ofstream(file, std::ios::binary) << bytes; }

// Reads the sliders and the "on" buttons, in the order of the struct's fields. The edits beside
// the sliders are not looked at here; EditsOutOfStep covers those.
ParameterFileValues ControlsOf(const TForm1& f)
{
    return {f.STR1->Position(),    f.SPD1->Position(),  f.TMP->Position(),  f.CUR->Position(),   f.PUNCH->Position(),
            f.DBAND->Position(),   f.DUMP->Position(),  f.SAF->Position(),  f.RCV_ON->Checked(), f.KRKR_ON->Checked(),
            f.SLAVE_ON->Checked(), f.UPLIM->Position(), f.LWLIM->Position()};
}

// Values go through the sliders, which clamp them to their ranges, so use values within range when
// the result is to be compared. For the radio pairs the button to be on is checked, the "off" one
// for false.
void SetControls(TForm1& f, const ParameterFileValues& v)
{
    f.STR1->SetPosition(v.str);
    f.SPD1->SetPosition(v.spd);
    f.TMP->SetPosition(v.tmp);
    f.CUR->SetPosition(v.cur);
    f.PUNCH->SetPosition(v.punch);
    f.DBAND->SetPosition(v.dband);
    f.DUMP->SetPosition(v.dump);
    f.SAF->SetPosition(v.saf);
    (v.reverse ? f.RCV_ON : f.RCV_OFF)->SetChecked(true);
    (v.krkr ? f.KRKR_ON : f.KRKR_OFF)->SetChecked(true);
    (v.slave ? f.SLAVE_ON : f.SLAVE_OFF)->SetChecked(true);
    f.UPLIM->SetPosition(v.limL);
    f.LWLIM->SetPosition(v.limR);
}

// Comparing texts instead of structs makes a failed QCOMPARE print all thirteen values of both
// sides by key.
QString Describe(const ParameterFileValues& v)
{
    return QStringLiteral("STR=%1 SPD=%2 TMP=%3 CUR=%4 PUNCH=%5 DBAND=%6 DUMP=%7 SAF=%8 "
                          "REVERSE=%9 KRKR=%10 SLAVE=%11 LIM_L=%12 LIM_R=%13")
            .arg(v.str)
            .arg(v.spd)
            .arg(v.tmp)
            .arg(v.cur)
            .arg(v.punch)
            .arg(v.dband)
            .arg(v.dump)
            .arg(v.saf)
            .arg(v.reverse)
            .arg(v.krkr)
            .arg(v.slave)
            .arg(v.limL)
            .arg(v.limR);
}

// Both radio buttons of a pair and every edit beside a slider must agree with
// the slider or the checked button.
QStringList EditsOutOfStep(const TForm1& f)
{
    // Collects each mismatch instead of stopping at the first, so a failure names the controls
    // concerned; an empty list means that all agree.
    QStringList wrong;
    const std::pair<const controls::TScrollBar*, const controls::TEdit*> pairs[] = {
            {f.STR1, f.STR1_E},   {f.SPD1, f.SPD1_E}, {f.TMP, f.TMP_E}, {f.CUR, f.CUR_E},     {f.PUNCH, f.PUNCH_E},
            {f.DBAND, f.DBAND_E}, {f.DUMP, f.DUMP_E}, {f.SAF, f.SAF_E}, {f.UPLIM, f.UPLIM_E}, {f.LWLIM, f.LWLIM_E}};
    for (const auto& [slider, edit] : pairs)
        if (edit->Text() != QString::number(slider->Position()))
            wrong << edit->objectName() + QLatin1Char('=') + edit->Text();
    // The limits have a second edit that shows the position as an angle. It is computed again here
    // from the slider, so a stale angle shows even when the number beside it is right.
    const std::pair<const controls::TScrollBar*, const controls::TEdit*> angles[] = {{f.UPLIM, f.UPLIM_A},
                                                                                     {f.LWLIM, f.LWLIM_A}};
    for (const auto& [slider, edit] : angles)
        if (edit->Text() !=
            QString::number(torvane::servo::AngleOfPosition(slider->Position())) + QString::fromUtf8("°"))
            wrong << edit->Text();
    // Equal states mean both buttons are checked or neither is; either way the pair gives no clear
    // value.
    const std::pair<const controls::TRadioButton*, const controls::TRadioButton*> radios[] = {
            {f.RCV_ON, f.RCV_OFF}, {f.KRKR_ON, f.KRKR_OFF}, {f.SLAVE_ON, f.SLAVE_OFF}};
    for (const auto& [on, off] : radios)
        if (on->Checked() == off->Checked())
            wrong << on->text() + QStringLiteral(" and its partner agree");
    return wrong;
}

// Everything a load or save must leave alone.
QStringList UntouchedState(const TForm1& f)
{
    // Take this list after MarkUntouchedState and compare it with a second one taken after the
    // action. The caption is part of it, so a status written by a load or cancelled dialog counts
    // as a change.
    return {f.OFFSET_E->Text(),
            QString::number(f.OFFSET_E->Tag),
            QString::number(f.Move->Position()),
            f.Move_E->Text(),
            f.AGL_E->Text(),
            QString::number(f.Stretch->Position()),
            f.Stretch_E->Text(),
            QString::number(f.Speed->Position()),
            f.Speed_E->Text(),
            QString::number(f.Free->Checked()),
            QString::number(f.IdNumber->ItemIndex()),
            QString::number(f.CommRate->ItemIndex()),
            f.VER_E->Text(),
            f.Caption()};
}

// Puts recognisable values where a load has no business, so that a handler which resets or
// refreshes these controls is caught. Without it, a reset to the start values could pass unseen.
void MarkUntouchedState(TForm1& f)
{
    f.OFFSET_E->SetText(QStringLiteral("233"));
    f.OFFSET_E->Tag = 233;
    f.Move_E->SetText(QStringLiteral("7777"));
    f.AGL_E->SetText(QStringLiteral("5"));
    f.Stretch_E->SetText(QStringLiteral("77"));
    f.Speed_E->SetText(QStringLiteral("88"));
    f.IdNumber->SetItemIndex(5);
    f.CommRate->SetItemIndex(2);
    f.VER_E->SetText(QStringLiteral("V9"));
    // The status becomes part of the caption, the last entry of UntouchedState.
    f.SetStatus(QStringLiteral("probe"));
}

// Every path below `dir` with its bytes (folders marked), to show that
// nothing on disk changed.
std::map<std::string, std::string> Tree(const fs::path& dir)
{
    // Keys are full paths, so two trees compare only when taken of the same folder. The folder
    // itself is not an entry, but its subfolders are and count in size().
    std::map<std::string, std::string> tree;
    for (const auto& entry : fs::recursive_directory_iterator(dir))
        tree[entry.path().string()] = entry.is_directory() ? "<folder>" : test::ReadFileBytes(entry.path());
    return tree;
}

// Starts from the struct's default values and applies the change, so a table row states just the
// keys its file sets successfully.
ParameterFileValues ReadDefaultsWith(const std::function<void(ParameterFileValues&)>& change)
{
    ParameterFileValues v;
    change(v);
    return v;
}

// Exactly `size` bytes: comments, junk keys and empty lines, then "STR=42".
std::string LargeFile(std::size_t size)
{
    const std::string chunk = "; a long comment line copied many times over by a broken tool\r\nJUNK=1\r\n";
    const std::string last = "STR=42\r\n";
    std::string text = "[Torvane]\r\n";
    while (text.size() + chunk.size() + last.size() <= size)
        text += chunk;
    // The loop leaves room for the last line, so this only ever lengthens the text. STR=42 thus
    // sits at the very end, and reading 42 proves that the file was read to its last line.
    text.resize(size - last.size(), '\n');
    return text + last;
}

// Little-endian UTF-16 with its byte order mark: each character is followed by a zero byte, which
// is right for ASCII input only.
std::string Utf16(const std::string& ascii)
{
    std::string text = "\xFF\xFE";
    for (char c : ascii)
        text += {c, '\0'};
    return text;
}

// The effective user decides file access, and root passes permission bits that would stop others.
bool RunningAsRoot() { return ::geteuid() == 0; }

}  // namespace

// Each test builds its own Fixture, so no window, file or queued answer carries over from one test
// to the next.
class ParameterFileWindowTest : public QObject {
    Q_OBJECT

private slots:
    void saveAfterStartWritesTheFactoryBytes();
    void saveThenLoadRestoresAllThirteenControls();
    void brokenFilesLoadIntoTheControls();
    void unreadableFileReachesTheErrorBoxAndChangesNothing();
    void failedSaveShowsTheBoxAndKeepsWhatWasThere();
    void cancelledDialogsChangeNothing();
    void savingOverAFileNamedInAnotherCaseRewritesThatFile();
    void savedSettingsGoBackIntoTheServo();
};

// Saves over an existing file, then under the second filter, then cancels a third dialog just to
// see what it offers.
void ParameterFileWindowTest::saveAfterStartWritesTheFactoryBytes()
{
    Fixture fx;
    TForm1& f = *fx.form;
    // Nothing of an old file survives, and an edit's unapplied text is not saved.
    Spit(fx.dir / "x.SVB", "; note\r\n[Other]\r\nk=1\r\n[Torvane]\r\nSTR=1\r\nEXTRA=5\r\n");
    // The text is set without being applied to the slider, so the saved file must still say
    // STR=60.
    f.STR1_E->SetText(QStringLiteral("99"));
    const QString caption = f.Caption();

    fx.Save(fx.dir / "x", 1);
    // Comparing the whole file shows that the old note, the [Other] section and the EXTRA key are
    // gone, and that .SVB was added to the name "x".
    QCOMPARE(test::ReadFileBytes(fx.dir / "x.SVB"), kFactoryFile);
    QCOMPARE(f.SaveDialog1->FileName, QFile::decodeName((fx.dir / "x.SVB").c_str()));

    // With "*.*" the name is used as typed; the dialog offers the last name
    // and the first filter again.
    fx.Save(fx.dir / "x.txt", 2);
    QCOMPARE(test::ReadFileBytes(fx.dir / "x.txt"), kFactoryFile);
    fx.dialogs.answers.push_back({false, {}, 1});
    f.SaveBtn->click();

    // Two saves and the cancelled one. The third request still offers filter 1, although the save
    // before it was answered with filter 2.
    QCOMPARE(fx.dialogs.requests.size(), std::size_t{3});
    for (const FileDialogRequest& request : fx.dialogs.requests) {
        QVERIFY(request.kind == FileDialogRequest::Kind::Save);
        QCOMPARE(request.filter, kFilter);
        QCOMPARE(request.filterIndex, 1);
    }
    QCOMPARE(fx.dialogs.requests[0].fileName, QString());
    QCOMPARE(fx.dialogs.requests[1].fileName, QFile::decodeName((fx.dir / "x.SVB").c_str()));
    QCOMPARE(fx.dialogs.requests[2].fileName, QFile::decodeName((fx.dir / "x.txt").c_str()));
    // x.SVB and x.txt, and nothing else: the cancelled dialog made no file and the saves left none
    // beside their targets.
    QCOMPARE(Tree(fx.dir).size(), std::size_t{2});
    QVERIFY(fx.dialogs.boxes.empty());
    QCOMPARE(f.Caption(), caption);
}

void ParameterFileWindowTest::saveThenLoadRestoresAllThirteenControls()
{
    Fixture fx;
    TForm1& f = *fx.form;
    SetControls(f, kOtherValues);
    fx.Save(fx.dir / "robot", 1);
    QCOMPARE(test::ReadFileBytes(fx.dir / "robot.SVB"), kOtherFile);

    // Moves all controls away from the saved values first; otherwise a load that did nothing would
    // pass.
    f.ResetToDefaults();
    QCOMPARE(Describe(ControlsOf(f)), Describe(kFactoryValues));
    fx.Open(fx.dir / "robot.SVB");
    QCOMPARE(Describe(ControlsOf(f)), Describe(kOtherValues));
    QCOMPARE(EditsOutOfStep(f), QStringList());

    // The open dialog keeps a name of its own and offers the first filter.
    const FileDialogRequest& open = fx.dialogs.requests.back();
    QVERIFY(open.kind == FileDialogRequest::Kind::Open);
    // The save has already stored robot.SVB as its own name, so an empty name here shows that the
    // open dialog does not share it.
    QCOMPARE(open.fileName, QString());
    QCOMPARE(open.filter, kFilter);
    QCOMPARE(open.filterIndex, 1);
    QCOMPARE(f.OpenDialog1->FileName, QFile::decodeName((fx.dir / "robot.SVB").c_str()));
    QVERIFY(fx.dialogs.boxes.empty());
}

void ParameterFileWindowTest::brokenFilesLoadIntoTheControls()
{
    struct Case {
        const char* name;
        std::optional<std::string> bytes;  // nothing: the file does not exist
        ParameterFileValues expected;
        const char* upperAngle = nullptr;  // checked when given
    };
    // An expected value of {} means the read defaults throughout. Text that is no integer falls
    // back to them: STR=abc gives 100, and so does STR=999999999999, not the slider's end.
    // Prefixed hex is accepted: 0x40 is 64, $10 is 16, x0A is 10.
    const Case cases[] = {
            {"the section alone", "[Torvane]\r\n", {}},
            {"keys missing", "[Torvane]\r\nSPD=20\r\n", ReadDefaultsWith([](auto& v) { v.spd = 20; })},
            {"out of range: the sliders clamp",
             "[Torvane]\r\nSTR=0\r\nPUNCH=20\r\nLIM_L=5000\r\nLIM_R=99999\r\nSAF=-1\r\nTMP=300\r\nDUMP=0\r\n",
             ReadDefaultsWith([](auto& v) {
                 // These are valid integers outside the ranges, so they end at the nearest limit
                 // and not at the read default: STR 0 becomes 1, PUNCH 20 becomes 10, SAF -1
                 // becomes 10, TMP 300 becomes 255. LIM_L 5000 rises to 8000, which the angle edit
                 // shows as 17°.
                 v.str = 1, v.punch = 10, v.limL = 8000, v.limR = 7000, v.saf = 10, v.tmp = 255, v.dump = 1;
             }),
             "17°"},
            {"non-zero Booleans are true", "[Torvane]\r\nREVERSE=2\r\nKRKR=-1\r\nSLAVE=0x10\r\n",
             ReadDefaultsWith([](auto& v) { v.reverse = v.krkr = v.slave = true; })},
            {"Boolean texts are not integers", "[Torvane]\r\nREVERSE=true\r\nKRKR=yes\r\nSLAVE=1.0\r\n", {}},
            {"case and blanks", "[torvane]\r\n  lim_l = 9000 \r\n", ReadDefaultsWith([](auto& v) { v.limL = 9000; })},
            {"hex values", "[Torvane]\r\nSTR=0x40\r\nSPD=$10\r\nDUMP=x0A\r\n",
             ReadDefaultsWith([](auto& v) { v.str = 64, v.spd = 16, v.dump = 10; })},
            {"garbage values take the defaults",
             "[Torvane]\r\nSTR=abc\r\nTMP=1.5\r\nCUR=12°\r\nLIM_L=\r\nPUNCH=3x\r\n",
             {}},
            {"duplicate keys: the last wins", "[Torvane]\r\nSTR=1\r\nSTR=2\r\n",
             ReadDefaultsWith([](auto& v) { v.str = 2; })},
            {"LF only, with a comment", "[Torvane]\n; STR=9\nSPD=9\n", ReadDefaultsWith([](auto& v) { v.spd = 9; })},
            {"keys in another order",
             "[Torvane]\r\nLIM_R=7000\r\nLIM_L=8000\r\nSLAVE=1\r\nKRKR=1\r\nREVERSE=1\r\nSAF=10\r\nDUMP=1\r\n"
             "DBAND=5\r\nPUNCH=10\r\nCUR=255\r\nTMP=0\r\nSPD=1\r\nSTR=127\r\n",
             kOtherValues},
            {"a number too large for an integer takes the read default", "[Torvane]\r\nSTR=999999999999\r\n", {}},
            {"large file", LargeFile(torvane::files::kMaxParameterFileBytes),
             ReadDefaultsWith([](auto& v) { v.str = 42; })},
    };
    // Away from every read default, so that each control shows it was set.
    const ParameterFileValues start{50, 50, 50, 50, 7, 4, 50, 50, true, true, true, 10000, 5000};

    // One window serves all rows, so each pass replaces the file and sets the controls afresh;
    // nothing may depend on the row before.
    Fixture fx;
    TForm1& f = *fx.form;
    for (const Case& c : cases) {
        const fs::path file = fx.dir / "in.SVB";
        fs::remove(file);
        if (c.bytes)
            Spit(file, *c.bytes);
        // Taken after the input file is written, so any difference later comes from the load.
        const auto before = Tree(fx.dir);
        SetControls(f, start);
        MarkUntouchedState(f);
        const QStringList untouched = UntouchedState(f);

        fx.Open(file);

        // The rows are not QtTest data rows, so the message has to carry the row's name. The first
        // failing row ends the test.
        QVERIFY2(Describe(ControlsOf(f)) == Describe(c.expected),
                 qPrintable(QStringLiteral("%1: %2").arg(c.name, Describe(ControlsOf(f)))));
        QVERIFY2(EditsOutOfStep(f).isEmpty(), qPrintable(QString::fromUtf8(c.name) + EditsOutOfStep(f).join(' ')));
        if (c.upperAngle)
            QCOMPARE(f.UPLIM_A->Text(), QString::fromUtf8(c.upperAngle));
        QVERIFY2(UntouchedState(f) == untouched, c.name);
        QVERIFY2(Tree(fx.dir) == before, c.name);
    }
    QVERIFY(fx.dialogs.boxes.empty());
}

// Files that cannot be read, or are not parameter files: the box names the
// file and no control changes, so no defaults wait for PROGRAM.
void ParameterFileWindowTest::unreadableFileReachesTheErrorBoxAndChangesNothing()
{
    Fixture fx;
    TForm1& f = *fx.form;
    // A folder with the right extension: the path exists but cannot be read as a file.
    fs::create_directory(fx.dir / "folder.SVB");
    const fs::path huge = fx.dir / "huge.SVB";
    Spit(huge, "[Torvane]\r\nSTR=1\r\n");
    // Grows the file with zero bytes to one byte past the limit, behind a valid start.
    fs::resize_file(huge, torvane::files::kMaxIniFileBytes + 1);
    // The s suffix matters where the bytes contain zeros: a plain literal would end at the first
    // one. large.SVB is one byte over the size that still loads in brokenFilesLoadIntoTheControls,
    // and empty.SVB is refused although a file with just the section line loads.
    const std::pair<const char*, std::string> notParameterFiles[] = {
            {"empty.SVB", ""},
            {"other.SVB", "[Other]\r\nSTR=50\r\nSPD=50\r\n"},
            {"photo.SVB", "\xFF\xD8\xFF\xE0\0\x10JFIF\0\x01\x01\0\0\x01\0\x01\0\0"s},
            {"utf16.SVB", Utf16("[Torvane]\r\nSTR=50\r\n")},
            {"large.SVB", LargeFile(torvane::files::kMaxParameterFileBytes + 1)},
            {"binary.SVB", "[Torvane]\n\xFF\xFE\x01=\x02\nDUMP=9\n\0SPD=9\n"s},
            {"nul.SVB", "[Torvane]\0\r\nSTR=50\r\n"s},
    };
    // missing.SVB is never created; the other names are added as their files are written.
    std::vector<fs::path> files{fx.dir / "folder.SVB", huge, fx.dir / "missing.SVB"};
    for (const auto& [name, bytes] : notParameterFiles) {
        Spit(fx.dir / name, bytes);
        files.push_back(fx.dir / name);
    }
    // All thirteen values differ from both the factory values and the read defaults, so a fallback
    // to either would show.
    SetControls(f, kOtherValues);
    MarkUntouchedState(f);
    const QStringList untouched = UntouchedState(f);
    const auto before = Tree(fx.dir);

    for (const fs::path& file : files) {
        // Cleared for each file, so that the count of one below belongs to this file alone.
        fx.dialogs.boxes.clear();
        fx.Open(file);
        QVERIFY2(fx.dialogs.boxes.size() == 1, file.c_str());
        const test::RecordedBox& box = fx.dialogs.boxes.front();
        QVERIFY2(box.text.contains(QFile::decodeName(file.c_str())), qPrintable(box.text));
        QCOMPARE(box.flags, MB_ICONERROR | MB_OK);
        QCOMPARE(Describe(ControlsOf(f)), Describe(kOtherValues));
        QCOMPARE(UntouchedState(f), untouched);
    }
    QVERIFY(Tree(fx.dir) == before);
}

void ParameterFileWindowTest::failedSaveShowsTheBoxAndKeepsWhatWasThere()
{
    const std::string old = kOtherFile;
    struct Case {
        const char* name;
        // False for the cases that rest on permission bits; those are skipped when running as
        // root.
        bool stopsRootToo;
        // Runs before the "before" tree is taken, so what it creates counts as the state to keep.
        // The name it returns has no extension; the save adds .SVB.
        std::function<fs::path(const fs::path& dir)> prepare;  // returns the name to save to
        bool diskFull = false;
    };
    const Case cases[] = {
            {"a folder in the way", true,
             [](const fs::path& dir) {
                 // The folder takes the very name that the save will complete "x" to.
                 fs::create_directory(dir / "x.SVB");
                 return dir / "x";
             }},
            {"a missing folder on the way", true, [](const fs::path& dir) { return dir / "missing" / "x"; }},
            {"a full disk", true,
             [&](const fs::path& dir) {
                 Spit(dir / "x.SVB", old);
                 return dir / "x";
             },
             true},
            {"a read-only file", false,
             [&](const fs::path& dir) {
                 Spit(dir / "x.SVB", old);
                 fs::permissions(dir / "x.SVB", fs::perms::owner_read);
                 return dir / "x";
             }},
            {"a read-only folder", false,
             [&](const fs::path& dir) {
                 fs::create_directory(dir / "ro");
                 Spit(dir / "ro" / "x.SVB", old);
                 // Read and execute stay, so Tree can still list the folder and read the old file;
                 // only creating, renaming or deleting entries is barred.
                 fs::permissions(dir / "ro", fs::perms::owner_read | fs::perms::owner_exec);
                 return dir / "ro" / "x";
             }},
    };
    for (const Case& c : cases) {
        if (!c.stopsRootToo && RunningAsRoot()) {
            qInfo("skipped as root, permission bits do not stop it: %s", c.name);
            continue;
        }
        // A fresh fixture for each case keeps changed permissions and recorded boxes from reaching
        // the next one.
        Fixture fx;
        const fs::path name = c.prepare(fx.dir);
        const auto before = Tree(fx.dir);
        const QString caption = fx.form->Caption();

        rlimit saved{};
        if (c.diskFull) {
            // A file-size limit below the new file's size fails the write for root too.
            ::signal(SIGXFSZ, SIG_IGN);
            // With the signal ignored, a write past the limit returns an error; its default action
            // would end the whole test process.
            QCOMPARE(::getrlimit(RLIMIT_FSIZE, &saved), 0);
            rlimit limited = saved;
            // 40 bytes fall inside the fourth key: the section line and the first three keys take
            // 37, and CUR=128 would bring it to 46. Only the soft limit is lowered, so it may be
            // raised again without privileges.
            limited.rlim_cur = 40;
            QCOMPARE(::setrlimit(RLIMIT_FSIZE, &limited), 0);
        }
        // The limit holds for the whole process, so it covers just this call and is restored
        // before the checks, which may leave the function early.
        fx.Save(name, 1);
        if (c.diskFull)
            ::setrlimit(RLIMIT_FSIZE, &saved);

        QVERIFY2(fx.dialogs.boxes.size() == 1, c.name);
        const test::RecordedBox& box = fx.dialogs.boxes.front();
        QCOMPARE(box.text, QString::fromUtf8("指定の場所には保存できません"));
        QCOMPARE(box.caption, QString::fromUtf8("エラー"));
        QCOMPARE(box.flags, MB_ICONERROR | MB_OK);
        // The old content is intact, and no partial or temporary file is left behind.
        QVERIFY2(Tree(fx.dir) == before, c.name);
        QCOMPARE(fx.form->Caption(), caption);
        // Gives write permission back so that the sandbox can be removed; the "ro" folder needs
        // the same, as deleting a file takes write access to its folder.
        fs::permissions(fx.dir, fs::perms::owner_all, fs::perm_options::add);
        if (fs::exists(fx.dir / "ro"))
            fs::permissions(fx.dir / "ro", fs::perms::owner_all, fs::perm_options::add);
    }
}

void ParameterFileWindowTest::cancelledDialogsChangeNothing()
{
    Fixture fx;
    TForm1& f = *fx.form;
    // A completed save and open first, so that both dialogs have a name to lose when the later
    // ones are cancelled.
    fx.Save(fx.dir / "keep", 1);
    fx.Open(fx.dir / "keep.SVB");
    SetControls(f, kOtherValues);
    MarkUntouchedState(f);
    const QStringList untouched = UntouchedState(f);
    const auto before = Tree(fx.dir);

    fx.dialogs.answers.push_back({false, {}, 1});
    f.OpenBtn->click();
    fx.dialogs.answers.push_back({false, {}, 1});
    f.SaveBtn->click();

    // The save, the open and the two cancelled dialogs: each click did show its dialog.
    QCOMPARE(fx.dialogs.requests.size(), std::size_t{4});
    QCOMPARE(Describe(ControlsOf(f)), Describe(kOtherValues));
    QCOMPARE(UntouchedState(f), untouched);
    QVERIFY(Tree(fx.dir) == before);
    QVERIFY(fx.dialogs.boxes.empty());
    // Each dialog still offers the name it had before the cancel.
    QCOMPARE(f.OpenDialog1->FileName, QFile::decodeName((fx.dir / "keep.SVB").c_str()));
    QCOMPARE(f.SaveDialog1->FileName, QFile::decodeName((fx.dir / "keep.SVB").c_str()));
}

void ParameterFileWindowTest::savingOverAFileNamedInAnotherCaseRewritesThatFile()
{
    Fixture fx;
    Spit(fx.dir / "robot.svb", kOtherFile);
    fx.Save(fx.dir / "robot.svb", 1);
    QCOMPARE(test::ReadFileBytes(fx.dir / "robot.svb"), kFactoryFile);
    // Needs a file system that tells upper from lower case. Together with the count of one below,
    // it rules out both a second robot.SVB and a doubled extension.
    QVERIFY(!fs::exists(fx.dir / "robot.SVB"));
    QCOMPARE(Tree(fx.dir).size(), std::size_t{1});
    QCOMPARE(fx.form->SaveDialog1->FileName, QFile::decodeName((fx.dir / "robot.svb").c_str()));
    QVERIFY(fx.dialogs.boxes.empty());
}

// What a user does with a servo: read it, save its settings, program other
// values, load the file back and program it again.
void ParameterFileWindowTest::savedSettingsGoBackIntoTheServo()
{
    // The line needs a folder that exists before the window does and outlasts it, so the fixture's
    // sandbox cannot hold it. The declaration order here, folder, line, fixture, sets the reverse
    // order of destruction.
    QTemporaryDir lineDir;
    torvane::sim::LineOptions lineOptions;
    lineOptions.portMapDirectory = fs::path(lineDir.path().toStdString()) / "ports";
    lineOptions.noWireDelay = true;
    torvane::sim::ServoLine line(lineOptions);  // outlives the window and its open port
    Fixture fx(lineOptions.portMapDirectory);
    TForm1& f = *fx.form;
    // The list has to be filled after the line exists, or findText would not find its port and
    // would return -1.
    f.FillPortList();
    f.CommPort->SetItemIndex(f.CommPort->findText(QString::fromStdString(line.PortName())));
    f.CommPortCloseUp(f.CommPort);
    QVERIFY2(f.Caption().endsWith(QStringLiteral(" OK]")), qPrintable(f.Caption()));
    // Item 0 asks for the ID to be detected, so the IDs are shifted by one: ID 5 is item 6.
    f.IdNumber->SetItemIndex(line.Servo(0).id + 1);
    f.CommRate->SetItemIndex(0);
    // A copy of the block, not a reference, so that it keeps the state from before the writes.
    const auto original = line.Servo(0).block;

    f.READ_BTN->click();
    QVERIFY2(f.Caption().endsWith(QStringLiteral("[Vesk>READ OK]")), qPrintable(f.Caption()));
    const ParameterFileValues read = ControlsOf(f);
    fx.Save(fx.dir / "servo", 1);

    ParameterFileValues changed = read;
    // Picks a value that surely differs from the one read: 10, or 11 if the servo already holds
    // 10. The lines below do the same, within the slider ranges.
    changed.str = read.str == 10 ? 11 : 10;
    changed.punch = read.punch == 9 ? 8 : 9;
    changed.reverse = !read.reverse;
    changed.limL = read.limL == 9000 ? 9001 : 9000;
    SetControls(f, changed);
    f.PROGRAM_BTN->click();
    QVERIFY2(f.Caption().endsWith(QStringLiteral("[Vesk>WRITE OK]")), qPrintable(f.Caption()));
    // Shows that the first PROGRAM really changed the servo; without this, the final comparison
    // could pass with no write at all.
    QVERIFY(line.Servo(0).block != original);

    fx.Open(fx.dir / "servo.SVB");
    QCOMPARE(Describe(ControlsOf(f)), Describe(read));
    f.PROGRAM_BTN->click();
    QVERIFY2(f.Caption().endsWith(QStringLiteral("[Vesk>WRITE OK]")), qPrintable(f.Caption()));
    // Compares the whole block, so a write that disturbed a position the file does not hold would
    // fail as well.
    QVERIFY(line.Servo(0).block == original);
    QVERIFY(fx.dialogs.boxes.empty());
}

// Supplies main() with the QApplication that the widgets need and runs the private slots in the
// order they are declared.
QTEST_MAIN(ParameterFileWindowTest)
#include "ParameterFileWindowTest.moc"
