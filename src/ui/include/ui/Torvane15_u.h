#pragma once
// TForm1: the program's one window. It owns every control of the five panels,
// the serial component CommX1, the follow timer Tch and the two file dialogs,
// and carries every event handler. The caption is the status line
// (StatusCaption.h).
//
// Where the handlers live: the window's start, pairing and closing in
// Torvane15_u.cpp and ParameterPairing.cpp; the port box in PortSelection.cpp;
// each panel's own handlers in IdentificationPanel.cpp, ParameterPanel.cpp,
// MotionPanel.cpp, OffsetPanel.cpp and ParameterFileActions.cpp. The servo
// work itself is the servo session's (servo/session/ServoSession.h): a
// handler reads its controls, runs one session operation through the
// window's transaction gate, and shows the caption and the values. The
// parameter panel's sliders follow one list in Torvane15_u.cpp; the controls
// of every parameter are paired with its row in ParameterControls.h.
//
// Thread rules: main thread only. Every handler is bound to its control's
// event in BindEvents; events that Qt delivers run through controls::RunGuarded, so
// an exception leaving a handler is shown in a message box and the window
// stays usable. One transaction at a time, whatever runs while one waits:
// the transaction gate (ui/line/TransactionGate.h) holds input back, refuses
// nested operations and skips timer ticks; slider drags keep their own rule
// with Busy (ui/line/SliderDrag.h).
// Ownership: controls, CommX1, Tch, the dialogs and the gate belong to the
// window (Qt parent or member); the dialog seam given in the options must
// outlive it.
#include <QCoreApplication>
#include <QStringList>
#include <QWidget>

#include <filesystem>
#include <memory>
#include <string>

#include "ui/Dialogs.h"
#include "ui/FileDialogs.h"
#include "servo/ParameterBlock.h"
#include "servo/session/ServoSession.h"
#include "ui/ParameterControls.h"
#include "ui/controls/Buttons.h"
#include "ui/controls/CheckBox.h"
#include "ui/controls/ComboBox.h"
#include "ui/controls/Edit.h"
#include "ui/controls/Events.h"
#include "ui/controls/ScrollBar.h"
#include "ui/controls/StaticControls.h"
#include "ui/controls/Timer.h"
#include "ui/line/TransactionGate.h"

namespace torvane::comm {
class TCommX;
}

namespace torvane::ui {

using controls::TObject;
using controls::TScrollCode;
using controls::TShiftState;
using controls::Word;

struct TForm1Options {
    // Where the "COMn" links live; empty: the default port-map directory.
    std::filesystem::path portMapDirectory;
    // Where "Torvane.ini" lives; empty: the folder of the running program.
    std::filesystem::path settingsDirectory;
    // The command line, the program name first (as QCoreApplication::arguments()).
    QStringList arguments;
    // The dialog seam; null: real Qt dialogs.
    TDialogs* dialogs = nullptr;
};

// The settings file of the running program (see files::SettingsFileOfProgram).
std::filesystem::path ProgramSettingsFile();

class TForm1 : public QWidget {
    // Its texts are translated in the context "TForm1" (ui/Language.h).
    Q_DECLARE_TR_FUNCTIONS(TForm1)

public:
    explicit TForm1(TForm1Options options = {});
    ~TForm1() override;

    // The window caption, the program's status line.
    QString Caption() const { return windowTitle(); }
    void SetCaption(const QString& caption) { setWindowTitle(caption); }
    // Writes the base title + " [" + status + "]".
    void SetStatus(const QString& status);

    TDialogs& Dialogs() { return *dialogs_; }
    // The settings file in use (beside the program, or its fallback).
    const std::filesystem::path& SettingsFile() const { return settingsFile_; }

    // ---- panels ----
    controls::TPanel* CommPanel;
    controls::TPanel* Panel3;
    controls::TPanel* VeskPanel;
    controls::TPanel* MovePanel;
    controls::TPanel* Panel1;
    controls::TPanel* Panel2;
    controls::TPanel* Panel4;
    controls::TPanel* Panel5;

    // ---- CommPanel: port, ID, rate, version ----
    controls::TLabel* Label6;
    controls::TComboBox* CommPort;
    controls::TLabel* Label5;
    controls::TButton* WRID_BTN;
    controls::TComboBox* IdNumber;
    controls::TLabel* Label13;
    controls::TButton* RATE_BTN;
    controls::TComboBox* CommRate;
    controls::TLabel* Label3;
    controls::TButton* VER_BTN;
    controls::TEdit* VER_E;

    // ---- Panel3: neutral offset ----
    controls::TLabel* Label4;
    controls::TSpeedButton* OFFSET_DEC;
    controls::TEdit* OFFSET_E;  // Tag holds the current neutral offset
    controls::TSpeedButton* OFFSET_INC;

    // ---- VeskPanel: the eight parameter sliders ----
    controls::TLabel* Label30;
    controls::TEdit* STR1_E;
    controls::TScrollBar* STR1;
    controls::TLabel* Label31;
    controls::TEdit* SPD1_E;
    controls::TScrollBar* SPD1;
    controls::TLabel* Label33;
    controls::TEdit* TMP_E;
    controls::TScrollBar* TMP;
    controls::TLabel* Label34;
    controls::TEdit* CUR_E;
    controls::TScrollBar* CUR;
    controls::TLabel* Label36;
    controls::TEdit* PUNCH_E;
    controls::TScrollBar* PUNCH;
    controls::TLabel* Label37;
    controls::TEdit* DBAND_E;
    controls::TScrollBar* DBAND;
    controls::TLabel* Label38;
    controls::TEdit* DUMP_E;
    controls::TScrollBar* DUMP;
    controls::TLabel* Label39;
    controls::TEdit* SAF_E;
    controls::TScrollBar* SAF;

    // ---- Panel1: radio pairs, limiters, button bar ----
    controls::TLabel* Label40;
    controls::TRadioButton* RCV_ON;
    controls::TRadioButton* RCV_OFF;
    controls::TLabel* Label8;
    controls::TRadioButton* KRKR_ON;
    controls::TRadioButton* KRKR_OFF;
    controls::TLabel* Label14;
    controls::TRadioButton* SLAVE_ON;
    controls::TRadioButton* SLAVE_OFF;
    controls::TLabel* Label41;
    controls::TEdit* UPLIM_E;
    controls::TScrollBar* UPLIM;
    controls::TEdit* UPLIM_A;
    controls::TLabel* Label42;
    controls::TEdit* LWLIM_E;
    controls::TScrollBar* LWLIM;
    controls::TEdit* LWLIM_A;
    controls::TSpeedButton* PROGRAM_BTN;
    controls::TSpeedButton* READ_BTN;
    controls::TSpeedButton* OpenBtn;
    controls::TSpeedButton* SaveBtn;
    controls::TSpeedButton* EXIT_BTN;

    // ---- MovePanel: live position, angle, FREE, live stretch and speed ----
    controls::TLabel* Label7;
    controls::TEdit* Move_E;
    controls::TScrollBar* Move;
    controls::TEdit* AGL_E;
    controls::TCheckBox* Free;
    controls::TLabel* Label1;
    controls::TEdit* Stretch_E;
    controls::TScrollBar* Stretch;
    controls::TLabel* Label2;
    controls::TEdit* Speed_E;
    controls::TScrollBar* Speed;

    // ---- non-visual ----
    comm::TCommX* CommX1;
    controls::TTimer* Tch;
    std::unique_ptr<TOpenDialog> OpenDialog1;
    std::unique_ptr<TSaveDialog> SaveDialog1;

    // ---- window: start, pairing, closing (Torvane15_u.cpp, ParameterPairing.cpp) ----
    void FormCreate(TObject* Sender);
    void FormCloseQuery(TObject* Sender, bool& CanClose);
    void EXIT_BTNClick(TObject* Sender);
    void ScrollBarChange(TObject* Sender);
    void ScrollBarChange2(TObject* Sender);
    void VeskKeyDown(TObject* Sender, Word& Key, TShiftState Shift);
    void VeskExit(TObject* Sender);
    void VeskKeyDown2(TObject* Sender, Word& Key, TShiftState Shift);
    void VeskExit2(TObject* Sender);
    void VeskEnter2(TObject* Sender);

    bool RequireServoId();
    void RefreshParameterEdits();
    void ResetToDefaults();

    // ---- port box and settings file (PortSelection.cpp) ----
    void CommPortDropDown(TObject* Sender);
    void CommPortCloseUp(TObject* Sender);
    void FillPortList();
    void LoadPortSetting();
    void SavePortSetting();
    // Sort order of port names by the number after their first three
    // characters: 1, -1 or 0.
    static int ComparePortNames(const QStringList& List, int Index1, int Index2);

    // ---- identification panel (IdentificationPanel.cpp) ----
    void IdNumberCloseUp(TObject* Sender);
    void WRID_BTNClick(TObject* Sender);
    void RATE_BTNClick(TObject* Sender);
    void VER_BTNClick(TObject* Sender);
    session::ReadOutcome DetectAndReadAll();
    // Sets the ID and rate boxes to a servo found on the line (the scan
    // tool's choice) and reads it as choosing "what number" reads the servo
    // it finds; nothing for an ID outside 0..31 or a rate not in the box.
    void ChooseServo(int id, int bitRate);

    // ---- parameter panel actions (ParameterPanel.cpp) ----
    void READ_BTNClick(TObject* Sender);
    void PROGRAM_BTNClick(TObject* Sender);
    void ShowWriteRefusal();

    // ---- motion panel (MotionPanel.cpp) ----
    void MoveChange(TObject* Sender);
    void MoveScrollScroll(TObject* Sender, TScrollCode ScrollCode, int& ScrollPos);
    void Move_EKeyDown(TObject* Sender, Word& Key, TShiftState Shift);
    void Move_EExit(TObject* Sender);
    void AGL_EKeyDown(TObject* Sender, Word& Key, TShiftState Shift);
    void AGL_EExit(TObject* Sender);
    void AGL_EEnter(TObject* Sender);
    void FreeClick(TObject* Sender);
    void TchTimer(TObject* Sender);
    void StretchChange(TObject* Sender);
    void StretchScroll(TObject* Sender, TScrollCode ScrollCode, int& ScrollPos);
    void Stretch_EKeyDown(TObject* Sender, Word& Key, TShiftState Shift);
    void SpeedChange(TObject* Sender);
    void SpeedScroll(TObject* Sender, TScrollCode ScrollCode, int& ScrollPos);
    void Speed_EKeyDown(TObject* Sender, Word& Key, TShiftState Shift);

    // ---- neutral offset (OffsetPanel.cpp) ----
    void OFFSET_BTNClick(TObject* Sender);
    void OFFSET_EKeyPress(TObject* Sender, char& Key);
    void OFFSET_EExit(TObject* Sender);

    // ---- parameter files (ParameterFileActions.cpp) ----
    void OpenBtnClick(TObject* Sender);
    void SaveBtnClick(TObject* Sender);

    // True only while a slider drag's step runs: across its message pump,
    // its rate setting and its transaction (ui/line/SliderDrag.h).
    bool Busy = false;

    // True while a servo transaction waits for its answer.
    bool InTransaction() const { return gate_ && gate_->InTransaction(); }
    // The one way onto the servo line, for the window and any tool window.
    TransactionGate& Gate() { return *gate_; }
    // The ID box's servo (-1 for "what number") at the rate box's bit rate.
    session::ServoAddress SelectedServo() const;
    // The rate box's bit rate; the port's present rate when none is selected.
    int SelectedBitRate() const;

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void CreateControls();
    void CreateCommPanel();
    void CreateOffsetPanel();
    void CreateVeskPanel();
    void CreateLimiterPanel();
    void CreateMovePanel();
    void CreateNonVisual();
    void PairParameterControls();
    void SetTabOrder();
    void BindEvents();
    // Tells the user, on the port box, which device a port name stands for,
    // why it could not be opened and why the port-map directory is not used;
    // the caption keeps its short form (PortSelection.cpp).
    void ShowPortDetail(const QString& detail);

    // The outcome of a reading the ID box asked for, in the caption; a
    // slave's (live values unread) is also told in a message.
    void ReportIdRead(session::ReadOutcome outcome);

    // ---- what the handlers share (ServoWork.cpp) ----
    // Puts the port at a rate without a transaction; a rate the device
    // refuses raises the serial component's error.
    void SetLineRate(int bitRate);
    // The block's values into the parameter controls and the offset's Tag.
    void DecodeBlock(const servo::ParameterBlock& Block);
    // The live values a reading brought into Move, Stretch and Speed.
    void ShowLiveValues(const session::LiveValues& live);
    // Shows a reading step by step as the servo answers: the block in the
    // parameter controls (and its version in VER_E when asked), then each
    // live value.
    enum class VersionEdit { LeftAlone, Filled };
    session::StepListener ShowingReadSteps(VersionEdit version);
    // True when the block write was done; shows the write refusal first when
    // the block read failed the guard.
    bool Written(const session::BlockWrite& write);
    // The current offset into OFFSET_E's Tag and text.
    void ShowOffset(int offset);

    template <class... Args>
    auto Handler(void (TForm1::*method)(Args...))
    {
        return [this, method](Args... args) { (this->*method)(std::forward<Args>(args)...); };
    }

    TForm1Options options_;
    std::unique_ptr<TDialogs> ownDialogs_;
    TDialogs* dialogs_;
    std::filesystem::path portMapDirectory_;
    QString portDetail_;  // the port box's tooltip: the port's device or why it failed,
    QString portMapProblem_;  // and why the port-map directory is not used
    std::filesystem::path settingsFile_;
    bool centred_ = false;
    bool closingSaveFailed_ = false;
    std::unique_ptr<TransactionGate> gate_;
    std::unique_ptr<ParameterControls> parameterControls_;
};

}  // namespace torvane::ui
