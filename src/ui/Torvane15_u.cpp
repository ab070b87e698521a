/*
 * Builds the main window, connects its controls to their handlers and brings it to its starting
 * state. The constructor settles dialogs and paths, creates the controls, chains the tab order and
 * binds the events, and then FormCreate fills the boxes, opens the remembered port and shows the
 * defaults. That order matters, because each stage uses pointers or paths set by the one before.
 * The parameter rows are described once, in kVeskRows, and the later stages walk that list.
 * Closing runs through FormCloseQuery, which saves the port choice before it closes the port.
 */
#include "ui/Torvane15_u.h"

#include <QApplication>
#include <QCloseEvent>
#include <QScreen>
#include <QShowEvent>

#include <filesystem>
#include <vector>

#include "comm/CommX.h"
#include "platform/PortDirectory.h"
#include "files/SettingsFile.h"
#include "servo/Frames.h"
#include "Glyphs.h"
#include "ui/Language.h"
#include "ui/MessageDialog_u.h"
#include "ui/StatusCaption.h"
#include "WindowFont.h"

namespace torvane::ui {
namespace {

using controls::TButton;
using controls::TComboBox;
using controls::TEdit;
using controls::TLabel;
using controls::TPanel;
using controls::TRadioButton;
using controls::TScrollBar;
using controls::TSpeedButton;

// Rows of a panel are 24 pixels apart: a label at left 4, four pixels below
// the row top; an edit or button at left 88 (38 x 20); a slider at left 128,
// one pixel lower (118 x 18); a list at left 128 (118 x 20).
constexpr int kLabelLeft = 4;
constexpr int kEditLeft = 88;
constexpr int kSliderLeft = 128;
constexpr int kEditWidth = 38;
constexpr int kEditHeight = 20;
constexpr int kSliderWidth = 118;
constexpr int kSliderHeight = 18;

// Every control carries its designer name, so the parameter table's rows
// find theirs (ParameterControls.h).
template <class Control>
Control* Named(Control* control, const char* name)
{
    control->setObjectName(QString::fromLatin1(name));
    return control;
}

TLabel* RowLabel(QWidget* panel, int rowTop, const QString& text)
{
    // The panel is the parent and deletes the label along with itself, so the window keeps plain
    // pointers and frees none of them. The other helpers here work the same way.
    auto* label = new TLabel(text, panel);
    label->move(kLabelLeft, rowTop + 4);
    return label;
}

TEdit* RowEdit(QWidget* panel, int rowTop, const char* name, const char* text = "")
{
    auto* edit = Named(new TEdit(panel), name);
    edit->setGeometry(kEditLeft, rowTop, kEditWidth, kEditHeight);
    edit->SetText(QString::fromUtf8(text));
    return edit;
}

TButton* RowButton(QWidget* panel, int rowTop, const char* name, const char* caption)
{
    auto* button = Named(new TButton(QString::fromUtf8(caption), panel), name);
    button->setGeometry(kEditLeft, rowTop, kEditWidth, kEditHeight);
    return button;
}

TScrollBar* RowSlider(QWidget* panel, int rowTop, const char* name, int min, int max, int designerPosition)
{
    auto* slider = Named(new TScrollBar(panel), name);
    slider->setGeometry(kSliderLeft, rowTop + 1, kSliderWidth, kSliderHeight);
    // The range goes in before the position, because a slider brings its position into the range
    // in force: MOVE's 750 could be cut down if 350 to 1150 were not set yet.
    slider->SetRange(min, max);
    slider->SetPosition(designerPosition);
    return slider;
}

// A parameter's slider: its range is its row's in the parameter table.
TScrollBar* ParameterSlider(QWidget* panel, int rowTop, const char* name, const servo::Parameter& row,
                            int designerPosition)
{
    return RowSlider(panel, rowTop, name, row.min, row.max, designerPosition);
}

// The parameter panel's rows, in its tab order: creation, events, pairing and
// tab order all follow from this one list.
struct VeskRow {
    // Refers to the table's own entry, and PairParameterControls passes its address on, so the
    // entry has to outlive the window.
    const servo::Parameter& row;
    const char* label;  // source text in the context "TForm1"
    int top;
    // Pointers to members let one constant list serve the window: `this->*row.edit` is assigned in
    // CreateVeskPanel and read back when pairing, chaining tabs and binding events.
    TLabel* TForm1::*labelMember;
    const char* editName;
    TEdit* TForm1::*edit;
    const char* sliderName;
    TScrollBar* TForm1::*slider;
    // Just a starting position: FormCreate's ResetToDefaults replaces it with the factory value.
    int designerPosition;
    // True puts the edit before the slider in the tab order, false puts the slider first.
    bool editTabsFirst;
};

// The order here is the tab order, while `top` alone places a row. Protection at 170 stands before
// damping at 146, so Tab goes from deadband at 122 down to 170 and then back up to 146.
const VeskRow kVeskRows[] = {
        {servo::ParameterNamed("stretch"), QT_TRANSLATE_NOOP("TForm1", "ストレッチ"), 2, &TForm1::Label30, "STR1_E",
         &TForm1::STR1_E, "STR1", &TForm1::STR1, 1, true},
        {servo::ParameterNamed("speed"), QT_TRANSLATE_NOOP("TForm1", "スピード"), 26, &TForm1::Label31, "SPD1_E",
         &TForm1::SPD1_E, "SPD1", &TForm1::SPD1, 1, false},
        {servo::ParameterNamed("temperature"), QT_TRANSLATE_NOOP("TForm1", "最高温度"), 50, &TForm1::Label33, "TMP_E",
         &TForm1::TMP_E, "TMP", &TForm1::TMP, 1, false},
        {servo::ParameterNamed("current"), QT_TRANSLATE_NOOP("TForm1", "最高電流"), 74, &TForm1::Label34, "CUR_E",
         &TForm1::CUR_E, "CUR", &TForm1::CUR, 1, true},
        {servo::ParameterNamed("punch"), QT_TRANSLATE_NOOP("TForm1", "パンチ"), 98, &TForm1::Label36, "PUNCH_E",
         &TForm1::PUNCH_E, "PUNCH", &TForm1::PUNCH, 5, true},
        {servo::ParameterNamed("deadband"), QT_TRANSLATE_NOOP("TForm1", "デッドバンド"), 122, &TForm1::Label37,
         "DBAND_E", &TForm1::DBAND_E, "DBAND", &TForm1::DBAND, 1, false},
        {servo::ParameterNamed("protection"), QT_TRANSLATE_NOOP("TForm1", "プロテククション"), 170, &TForm1::Label39,
         "SAF_E", &TForm1::SAF_E, "SAF", &TForm1::SAF, 10, false},
        {servo::ParameterNamed("damping"), QT_TRANSLATE_NOOP("TForm1", "ダンピング"), 146, &TForm1::Label38, "DUMP_E",
         &TForm1::DUMP_E, "DUMP", &TForm1::DUMP, 1, true},
};

TComboBox* RowList(QWidget* panel, int rowTop, const char* name, int visibleEntries)
{
    auto* list = Named(new TComboBox(panel), name);
    list->setGeometry(kSliderLeft, rowTop, kSliderWidth, kEditHeight);
    list->setMaxVisibleItems(visibleEntries);
    return list;
}

TPanel* MakePanel(QWidget* parent, const char* name, int left, int top, int width, int height)
{
    auto* panel = Named(new TPanel(TPanel::Bevel::Raised, parent), name);
    panel->setGeometry(left, top, width, height);
    return panel;
}

// A radio pair alone on its sub-panel, so checking one unchecks only its partner.
TPanel* RadioPair(QWidget* parent, int rowTop, const char* name, TRadioButton*& on, const char* onName,
                  TRadioButton*& off, const char* offName)
{
    auto* panel = Named(new TPanel(TPanel::Bevel::None, parent), name);
    panel->setGeometry(kEditLeft, rowTop, 159, 20);
    // `on` and `off` are references to the window's own pointers, so these assignments are what
    // set RCV_ON, RCV_OFF and the other pairs.
    on = Named(new TRadioButton(QStringLiteral("ON"), panel), onName);
    on->setGeometry(0, 2, 49, 17);
    off = Named(new TRadioButton(QStringLiteral("OFF"), panel), offName);
    off->setGeometry(88, 2, 41, 17);
    return panel;
}

TSpeedButton* BarButton(QWidget* panel, const char* name, int left, Glyph glyph)
{
    auto* button = Named(new TSpeedButton(QString(), panel), name);
    button->setGeometry(left, 169, 33, 20);
    const QPixmap picture = DrawGlyph(glyph);
    button->setIcon(QIcon(picture));
    // Without this the style's default icon size applies, which could scale the glyph down.
    button->setIconSize(picture.size());
    return button;
}

std::filesystem::path ProgramDirectory()
{
    // Qt can tell this directory only once the application object exists, so nothing may ask for
    // the settings file before that.
    return std::filesystem::path(QCoreApplication::applicationDirPath().toStdString());
}

// Where the program's installs put it: `cmake --install`'s prefix and the
// Debian package's.
std::vector<std::filesystem::path> InstallFolders() { return {TORVANE_INSTALL_BINDIR, TORVANE_PACKAGE_BINDIR}; }

}  // namespace

// The constructor falls back on this path when its options name no settings directory.
std::filesystem::path ProgramSettingsFile()
{
    return files::SettingsFileOfProgram(ProgramDirectory(), InstallFolders());
}

TForm1::TForm1(TForm1Options options) : options_(std::move(options))
{
    // Dialogs passed in are borrowed and must outlive the window; otherwise the window owns a
    // QtDialogs. Either way the rest of the code goes through dialogs_.
    if (options_.dialogs) {
        dialogs_ = options_.dialogs;
    } else {
        ownDialogs_ = std::make_unique<QtDialogs>();
        dialogs_ = ownDialogs_.get();
    }
    // Both paths are settled before any control exists: CreateNonVisual hands the port map
    // directory to CommX1, and FormCreate lists ports from it and reads the settings file.
    portMapDirectory_ =
            options_.portMapDirectory.empty() ? platform::DefaultPortMapDirectory() : options_.portMapDirectory;
    settingsFile_ = options_.settingsDirectory.empty() ? ProgramSettingsFile()
                                                       : files::SettingsFilePath(options_.settingsDirectory);
    // Installed before any handler can run, so that a failure during start-up can be shown too. It
    // captures this window, which is why the destructor has to take it out again.
    controls::SetExceptionReporter([this](const QString& message) {
        dialogs_->MessageBox(this, message, QApplication::applicationName(), MB_ICONERROR | MB_OK);
    });

    setObjectName(QStringLiteral("Form1"));
    // CustomizeWindowHint switches off the default title bar buttons, so just the title and the
    // close button named here remain.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setFont(WindowFont());
    // The panels fill this exactly: two columns of 249 make 498, and the heights 97 + 24 + 192 on
    // the left and 121 + 192 on the right both make 313.
    setFixedSize(498, 313);
    CreateControls();
    SetTabOrder();
    BindEvents();
    controls::RunGuarded([this] { FormCreate(this); });
}

// The reporter is not owned by the window; left in place, it would use a destroyed window at the
// next report.
TForm1::~TForm1() { controls::SetExceptionReporter({}); }

void TForm1::SetStatus(const QString& status) { SetCaption(StatusCaption(status)); }

void TForm1::CreateControls()
{
    // Tab order of the panels: VeskPanel, CommPanel, Panel1, Panel3, MovePanel.
    CommPanel = MakePanel(this, "CommPanel", 0, 0, 249, 97);
    Panel3 = MakePanel(this, "Panel3", 0, 97, 249, 24);
    VeskPanel = MakePanel(this, "VeskPanel", 0, 121, 249, 192);
    MovePanel = MakePanel(this, "MovePanel", 249, 0, 249, 121);
    Panel1 = MakePanel(this, "Panel1", 249, 121, 249, 192);
    CreateCommPanel();
    CreateOffsetPanel();
    CreateVeskPanel();
    CreateLimiterPanel();
    CreateMovePanel();
    CreateNonVisual();
    // Comes after the panels because it copies the pointers they set; earlier, it would pair unset
    // ones.
    PairParameterControls();
}

void TForm1::CreateCommPanel()
{
    Label6 = RowLabel(CommPanel, 2, tr("ＣＯＭＭ"));
    CommPort = RowList(CommPanel, 2, "CommPort", 30);
    Label5 = RowLabel(CommPanel, 26, tr("ＩＤ"));
    WRID_BTN = RowButton(CommPanel, 26, "WRID_BTN", "WRITE");
    IdNumber = RowList(CommPanel, 26, "IdNumber", 33);
    Label13 = RowLabel(CommPanel, 50, tr("ＲＡＴＥ"));
    RATE_BTN = RowButton(CommPanel, 50, "RATE_BTN", "WRITE");
    CommRate = RowList(CommPanel, 50, "CommRate", 30);
    Label3 = RowLabel(CommPanel, 74, tr("バージョン"));
    VER_BTN = RowButton(CommPanel, 74, "VER_BTN", "READ");
    VER_E = Named(new TEdit(CommPanel), "VER_E");
    VER_E->setGeometry(kSliderLeft, 74, kSliderWidth, kEditHeight);
    // Filled by ShowingReadSteps from a block that was read, when the caller asks for the version;
    // the user can't type here.
    VER_E->setReadOnly(true);
}

void TForm1::CreateOffsetPanel()
{
    Label4 = new TLabel(tr("オフセット"), Panel3);
    Label4->move(4, 6);
    OFFSET_DEC = Named(new TSpeedButton(tr("＜"), Panel3), "OFFSET_DEC");
    OFFSET_DEC->setGeometry(128, 2, 19, 20);
    OFFSET_E = Named(new TEdit(Panel3), "OFFSET_E");
    OFFSET_E->setGeometry(148, 2, 53, 20);
    OFFSET_E->SetText(QStringLiteral("220"));
    // Tag holds the offset itself and the text just displays it: RefreshParameterEdits rewrites
    // the text from Tag. The two start equal, and ResetToDefaults leaves this value alone.
    OFFSET_E->Tag = 220;
    OFFSET_INC = Named(new TSpeedButton(tr("＞"), Panel3), "OFFSET_INC");
    OFFSET_INC->setGeometry(200, 2, 19, 20);
}

void TForm1::CreateVeskPanel()
{
    for (const VeskRow& row : kVeskRows) {
        this->*row.labelMember = RowLabel(VeskPanel, row.top, tr(row.label));
        this->*row.edit = RowEdit(VeskPanel, row.top, row.editName);
        this->*row.slider = ParameterSlider(VeskPanel, row.top, row.sliderName, row.row, row.designerPosition);
    }
}

void TForm1::CreateLimiterPanel()
{
    Label40 = RowLabel(Panel1, 2, tr("リバース"));
    Panel2 = RadioPair(Panel1, 2, "Panel2", RCV_ON, "RCV_ON", RCV_OFF, "RCV_OFF");
    Label8 = RowLabel(Panel1, 26, tr("回転モード"));
    Panel4 = RadioPair(Panel1, 26, "Panel4", KRKR_ON, "KRKR_ON", KRKR_OFF, "KRKR_OFF");
    Label14 = RowLabel(Panel1, 50, tr("スレーブ"));
    Panel5 = RadioPair(Panel1, 50, "Panel5", SLAVE_ON, "SLAVE_ON", SLAVE_OFF, "SLAVE_OFF");
    Label41 = RowLabel(Panel1, 74, tr("リミッタ(正転)"));
    UPLIM_E = RowEdit(Panel1, 74, "UPLIM_E");
    UPLIM = ParameterSlider(Panel1, 74, "UPLIM", servo::ParameterNamed("limit-high"), 8000);
    // A limiter takes two rows: its number edit and slider at 74, and its angle edit one row lower
    // at 98. The other uses 122 and 146.
    UPLIM_A = RowEdit(Panel1, 98, "UPLIM_A");
    Label42 = RowLabel(Panel1, 122, tr("リミッタ(逆転)"));
    LWLIM_E = RowEdit(Panel1, 122, "LWLIM_E");
    LWLIM = ParameterSlider(Panel1, 122, "LWLIM", servo::ParameterNamed("limit-low"), 4000);
    LWLIM_A = RowEdit(Panel1, 146, "LWLIM_A");
    PROGRAM_BTN = BarButton(Panel1, "PROGRAM_BTN", 6, Glyph::Program);
    READ_BTN = BarButton(Panel1, "READ_BTN", 39, Glyph::Read);
    OpenBtn = BarButton(Panel1, "OpenBtn", 142, Glyph::Open);
    SaveBtn = BarButton(Panel1, "SaveBtn", 175, Glyph::Save);
    EXIT_BTN = BarButton(Panel1, "EXIT_BTN", 208, Glyph::Exit);
}

void TForm1::CreateMovePanel()
{
    Label7 = RowLabel(MovePanel, 2, tr("ＭＯＶＥ"));
    Move_E = RowEdit(MovePanel, 2, "Move_E", "7500");
    // The slider counts in tens while the edit shows full units: 750 here is the 7500 above, and
    // the range covers 3500 to 11500. ShowLiveValues divides by 10 for the same reason, so a
    // position of 7504 puts the slider at 750.
    Move = RowSlider(MovePanel, 2, "Move", 350, 1150, 750);
    AGL_E = RowEdit(MovePanel, 26, "AGL_E", "0");
    Free = Named(new controls::TCheckBox(QStringLiteral("FREE"), MovePanel), "Free");
    Free->setGeometry(132, 28, 49, 17);
    Label1 = RowLabel(MovePanel, 50, tr("ストレッチ"));
    Stretch_E = RowEdit(MovePanel, 50, "Stretch_E", "127");
    // The edit's text and the slider's position are given separately, as no change handler is
    // bound yet to copy one to the other. Change them together.
    Stretch = RowSlider(MovePanel, 50, "Stretch", 0, 127, 127);
    Label2 = RowLabel(MovePanel, 74, tr("スピード"));
    Speed_E = RowEdit(MovePanel, 74, "Speed_E", "127");
    Speed = RowSlider(MovePanel, 74, "Speed", 0, 127, 127);
}

void TForm1::PairParameterControls()
{
    std::vector<SliderControls> sliders;
    for (const VeskRow& row : kVeskRows)
        sliders.push_back({&row.row, this->*row.slider, this->*row.edit});
    // The limiters are added by hand because they have a fourth entry, the angle edit, which the
    // rows above leave out. SliderOf has to find the slider from either edit.
    sliders.push_back({&servo::ParameterNamed("limit-high"), UPLIM, UPLIM_E, UPLIM_A});
    sliders.push_back({&servo::ParameterNamed("limit-low"), LWLIM, LWLIM_E, LWLIM_A});
    // Each pair names its ON button first, then its OFF button.
    const std::vector<FlagControls> flags{{&servo::ParameterNamed("reverse"), RCV_ON, RCV_OFF},
                                          {&servo::ParameterNamed("rotation"), KRKR_ON, KRKR_OFF},
                                          {&servo::ParameterNamed("slave"), SLAVE_ON, SLAVE_OFF}};
    parameterControls_ = std::make_unique<ParameterControls>(sliders, flags);
}

void TForm1::CreateNonVisual()
{
    CommX1 = Named(new comm::TCommX(this), "CommX1");
    // Agrees with the rate box's first item, which FormCreate selects. The line settings are made
    // here so that they are in place before FormCreate opens a port.
    CommX1->SetBitRate(115200);
    CommX1->SetParityBit(comm::cpbEven);
    CommX1->SetStopBit(comm::csb2);
    CommX1->SetFlowCtrl(comm::cfcNone);
    CommX1->SetTimeOutReceive(1000);
    // The port box is filled from this same directory, so a COM number chosen there and the one
    // opened go by one map.
    CommX1->SetPortMapDirectory(portMapDirectory_);
    CommX1->SetLanguage(CurrentLanguage() == Language::English ? comm::clEnglish : comm::clJapanese);
    // The gate swaps the caption while it runs and puts the bare title back afterwards, which
    // would wipe out a status set during the run. Handlers therefore call SetStatus after Run has
    // returned.
    gate_ = std::make_unique<TransactionGate>(*CommX1, [this](bool running) {
        SetCaption(QString::fromUtf8(running ? kTransactionCaption : kBaseTitle));
    });

    Tch = Named(new controls::TTimer(this), "Tch");
    Tch->SetInterval(100);

    // Both dialogs work through dialogs_, so the constructor must have chosen it by now.
    OpenDialog1 = std::make_unique<TOpenDialog>(*dialogs_, this);
    SaveDialog1 = std::make_unique<TSaveDialog>(*dialogs_, this);
}

void TForm1::SetTabOrder()
{
    // Panels in their order (VeskPanel, CommPanel, Panel1, Panel3, MovePanel),
    // each with its own controls in theirs; speed buttons take no focus.
    std::vector<QWidget*> chain;
    for (const VeskRow& row : kVeskRows) {
        QWidget* edit = this->*row.edit;
        QWidget* slider = this->*row.slider;
        // The rows give STR1_E, STR1, then SPD1, SPD1_E, and so on. The type is spelled out
        // because a bare brace list can't be an operand of the conditional operator.
        chain.insert(chain.end(), row.editTabsFirst ? std::initializer_list<QWidget*>{edit, slider}
                                                    : std::initializer_list<QWidget*>{slider, edit});
    }
    // Written out because it doesn't follow the rows on screen: RATE_BTN comes after the version
    // controls, and UPLIM precedes its number edit while LWLIM follows its own.
    chain.insert(chain.end(),
                 {CommPort, IdNumber, WRID_BTN,  CommRate, VER_E,   VER_BTN, RATE_BTN, RCV_ON,  RCV_OFF, KRKR_ON,
                  KRKR_OFF, SLAVE_ON, SLAVE_OFF, UPLIM,    UPLIM_E, LWLIM_E, LWLIM,    UPLIM_A, LWLIM_A, OFFSET_E,
                  Move,     Move_E,   Stretch_E, Stretch,  Speed_E, Speed,   Free,     AGL_E});
    // Links each widget to its successor, going forward so that each call extends the chain
    // already built. Testing i + 1 rather than size() - 1 avoids unsigned wrap-around on an empty
    // chain.
    for (std::size_t i = 0; i + 1 < chain.size(); ++i)
        QWidget::setTabOrder(chain[i], chain[i + 1]);
}

void TForm1::BindEvents()
{
    EXIT_BTN->OnClick = Handler(&TForm1::EXIT_BTNClick);

    // One handler serves all these sliders: it looks up the edit belonging to Sender, so a new row
    // in kVeskRows needs no handler of its own.
    for (const VeskRow& row : kVeskRows)
        (this->*row.slider)->OnChange = Handler(&TForm1::ScrollBarChange);
    // The limiters' number edits share the handlers of the ordinary ones; VeskExit recognises the
    // two and refreshes their angle as well.
    std::vector<controls::TEdit*> numberEdits{UPLIM_E, LWLIM_E};
    for (const VeskRow& row : kVeskRows)
        numberEdits.push_back(this->*row.edit);
    for (controls::TEdit* edit : numberEdits) {
        edit->OnKeyDown = Handler(&TForm1::VeskKeyDown);
        edit->OnExit = Handler(&TForm1::VeskExit);
    }
    // The limiters need the second handler, as ScrollBarChange would update the number and leave
    // the angle edit stale.
    for (controls::TScrollBar* slider : {UPLIM, LWLIM})
        slider->OnChange = Handler(&TForm1::ScrollBarChange2);
    for (controls::TEdit* edit : {UPLIM_A, LWLIM_A}) {
        edit->OnKeyDown = Handler(&TForm1::VeskKeyDown2);
        edit->OnExit = Handler(&TForm1::VeskExit2);
        // On entry the text loses its degree sign and becomes a bare number to type over;
        // VeskExit2 puts the sign back through ScrollBarChange2.
        edit->OnEnter = Handler(&TForm1::VeskEnter2);
    }

    CommPort->OnDropDown = Handler(&TForm1::CommPortDropDown);
    CommPort->OnCloseUp = Handler(&TForm1::CommPortCloseUp);

    IdNumber->OnCloseUp = Handler(&TForm1::IdNumberCloseUp);
    WRID_BTN->OnClick = Handler(&TForm1::WRID_BTNClick);
    RATE_BTN->OnClick = Handler(&TForm1::RATE_BTNClick);
    VER_BTN->OnClick = Handler(&TForm1::VER_BTNClick);

    READ_BTN->OnClick = Handler(&TForm1::READ_BTNClick);
    PROGRAM_BTN->OnClick = Handler(&TForm1::PROGRAM_BTNClick);

    Move->OnChange = Handler(&TForm1::MoveChange);
    Move->OnScroll = Handler(&TForm1::MoveScrollScroll);
    Move_E->OnKeyDown = Handler(&TForm1::Move_EKeyDown);
    Move_E->OnExit = Handler(&TForm1::Move_EExit);
    AGL_E->OnKeyDown = Handler(&TForm1::AGL_EKeyDown);
    AGL_E->OnExit = Handler(&TForm1::AGL_EExit);
    AGL_E->OnEnter = Handler(&TForm1::AGL_EEnter);
    Free->OnClick = Handler(&TForm1::FreeClick);
    Tch->OnTimer = Handler(&TForm1::TchTimer);
    Stretch->OnChange = Handler(&TForm1::StretchChange);
    Stretch->OnScroll = Handler(&TForm1::StretchScroll);
    Stretch_E->OnKeyDown = Handler(&TForm1::Stretch_EKeyDown);
    Speed->OnChange = Handler(&TForm1::SpeedChange);
    Speed->OnScroll = Handler(&TForm1::SpeedScroll);
    Speed_E->OnKeyDown = Handler(&TForm1::Speed_EKeyDown);

    // Both buttons share a handler, so Sender is what tells them apart.
    OFFSET_DEC->OnClick = Handler(&TForm1::OFFSET_BTNClick);
    OFFSET_INC->OnClick = Handler(&TForm1::OFFSET_BTNClick);
    OFFSET_E->OnKeyPress = Handler(&TForm1::OFFSET_EKeyPress);
    OFFSET_E->OnExit = Handler(&TForm1::OFFSET_EExit);

    OpenBtn->OnClick = Handler(&TForm1::OpenBtnClick);
    SaveBtn->OnClick = Handler(&TForm1::SaveBtnClick);
}

void TForm1::FormCreate(TObject* Sender)
{
    const QStringList& arguments = options_.arguments;
    // Item 0 is the program itself, so the size is checked before item 1 is read. Upper-casing
    // makes -v and -V equal. The switch changes the application name, which titles the error
    // boxes, but not the window's caption.
    const bool versionSwitch = arguments.size() > 1 && arguments[1].toUpper() == QLatin1String("-V");
    QApplication::setApplicationName(QString::fromUtf8(versionSwitch ? kVersionSwitchTitle : kBaseTitle));
    SetCaption(QString::fromUtf8(kBaseTitle));
    // Qt paints every widget double-buffered already.
    Busy = false;

    // The placeholder shifts the ids by one: id 0 is item 1. SelectedServo subtracts 1 again, and
    // RequireServoId refuses item 0.
    QStringList ids{QStringLiteral("what number")};
    for (int id = 0; id <= servo::kHighestId; ++id)
        ids << QString::number(id);
    IdNumber->SetItems(ids);
    IdNumber->SetItemIndex(0);

    // The list has to be filled before the saved choice is looked up in it, and the choice made
    // before the port is opened.
    FillPortList();
    LoadPortSetting();
    // Acts as if the user had just picked the item: it opens the loaded port, or shows the OFF
    // status for item 0. A port that won't open is reported in the caption and start-up goes on.
    CommPortCloseUp(Sender);

    // SelectedBitRate uses the index of the chosen item in servo::kRateTable, so these texts must
    // keep that table's order.
    CommRate->SetItems({QStringLiteral("115200"), QStringLiteral("625000"), QStringLiteral("1250000")});
    CommRate->SetItemIndex(0);

    ResetToDefaults();
}

void TForm1::FormCloseQuery(TObject* Sender, bool& CanClose)
{
    static_cast<void>(Sender);
    // Left as the caller set it: this handler stops a close by throwing, not by clearing the flag.
    static_cast<void>(CanClose);
    // Unchecked while the port is still open, the same order CommPortCloseUp keeps.
    Free->SetChecked(false);
    // A failed save keeps the window open and is shown; once shown, the next
    // close closes without trying again, so a disk that stays full cannot
    // keep the window from closing.
    if (!closingSaveFailed_) {
        try {
            SavePortSetting();
        } catch (...) {
            closingSaveFailed_ = true;
            // Leaves before ClosePort, so a window that stays open keeps its port. closeEvent sees
            // the call as not completed and ignores the close.
            throw;
        }
    }
    CommX1->ClosePort();
}

void TForm1::EXIT_BTNClick(TObject* Sender)
{
    static_cast<void>(Sender);
    // Goes through closeEvent like the title bar's button, so the port choice is saved on this way
    // out too.
    close();
}

void TForm1::closeEvent(QCloseEvent* event)
{
    bool canClose = true;
    // An exception must not pass out of a Qt event handler, so the guard turns it into a false
    // result, and the close is then refused.
    const bool completed = controls::RunGuarded([&] { FormCloseQuery(this, canClose); });
    if (completed && canClose)
        event->accept();
    else
        event->ignore();
}

void TForm1::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Centres on the first show alone; a window hidden and shown again stays where the user moved
    // it.
    if (centred_)
        return;
    centred_ = true;
    if (const QScreen* screen = this->screen()) {
        // The frame is used rather than the client area, because move() places the frame's corner
        // and the title bar should count. A frame 498 wide on 1920 available pixels starts at 711.
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}

}  // namespace torvane::ui
