#pragma once
// TForm1: the program's one window. It owns every control of the five panels,
// the serial component CommX1, the follow timer Tch and the two file dialogs,
// and carries every event handler. The caption is the status line
// (StatusCaption.h).
//
// Where the handlers live: the window's start, pairing and closing in
// Torvane15_u.cpp and ParameterPairing.cpp; the port box in PortSelection.cpp;
// each panel's own handlers in IdentificationPanel.cpp, ParameterPanel.cpp,
// MotionPanel.cpp, OffsetPanel.cpp and ParameterFileActions.cpp; the servo
// operations over the protocol in ServoOperations.cpp; the parameter block on
// the controls in BlockControls.cpp.
//
// Thread rules: main thread only. Every handler is bound to its control's
// event in BindEvents; events that Qt delivers run through vcl::RunGuarded, so
// an exception leaving a handler is shown in a message box and the window
// stays usable. A transaction on CommX1 keeps the event loop running while it
// waits (input from the window system is held back meanwhile), so timer ticks
// can run in the middle of a handler. A transaction requested while another
// waits is refused, so the line never carries two (ServoOperations.h).
// Ownership: controls, CommX1, Tch and the dialogs belong to the window (Qt
// parent or member); the dialog seam given in the options must outlive it.
#include <QStringList>
#include <QWidget>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "ui/Dialogs.h"
#include "ui/FileDialogs.h"
#include "ui/ServoOperations.h"
#include "ui/vcl/Buttons.h"
#include "ui/vcl/CheckBox.h"
#include "ui/vcl/ComboBox.h"
#include "ui/vcl/Edit.h"
#include "ui/vcl/Events.h"
#include "ui/vcl/ScrollBar.h"
#include "ui/vcl/StaticControls.h"
#include "ui/vcl/Timer.h"

namespace torvane::comm {
class TCommX;
}

namespace torvane::ui {

using vcl::TObject;
using vcl::TScrollCode;
using vcl::TShiftState;
using vcl::Word;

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

class TForm1 : public QWidget {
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
    vcl::TPanel* CommPanel;
    vcl::TPanel* Panel3;
    vcl::TPanel* VeskPanel;
    vcl::TPanel* MovePanel;
    vcl::TPanel* Panel1;
    vcl::TPanel* Panel2;
    vcl::TPanel* Panel4;
    vcl::TPanel* Panel5;

    // ---- CommPanel: port, ID, rate, version ----
    vcl::TLabel* Label6;
    vcl::TComboBox* CommPort;
    vcl::TLabel* Label5;
    vcl::TButton* WRID_BTN;
    vcl::TComboBox* IdNumber;
    vcl::TLabel* Label13;
    vcl::TButton* RATE_BTN;
    vcl::TComboBox* CommRate;
    vcl::TLabel* Label3;
    vcl::TButton* VER_BTN;
    vcl::TEdit* VER_E;

    // ---- Panel3: neutral offset ----
    vcl::TLabel* Label4;
    vcl::TSpeedButton* OFFSET_DEC;
    vcl::TEdit* OFFSET_E;  // Tag holds the current neutral offset
    vcl::TSpeedButton* OFFSET_INC;

    // ---- VeskPanel: the eight parameter sliders ----
    vcl::TLabel* Label30;
    vcl::TEdit* STR1_E;
    vcl::TScrollBar* STR1;
    vcl::TLabel* Label31;
    vcl::TEdit* SPD1_E;
    vcl::TScrollBar* SPD1;
    vcl::TLabel* Label33;
    vcl::TEdit* TMP_E;
    vcl::TScrollBar* TMP;
    vcl::TLabel* Label34;
    vcl::TEdit* CUR_E;
    vcl::TScrollBar* CUR;
    vcl::TLabel* Label36;
    vcl::TEdit* PUNCH_E;
    vcl::TScrollBar* PUNCH;
    vcl::TLabel* Label37;
    vcl::TEdit* DBAND_E;
    vcl::TScrollBar* DBAND;
    vcl::TLabel* Label38;
    vcl::TEdit* DUMP_E;
    vcl::TScrollBar* DUMP;
    vcl::TLabel* Label39;
    vcl::TEdit* SAF_E;
    vcl::TScrollBar* SAF;

    // ---- Panel1: radio pairs, limiters, button bar ----
    vcl::TLabel* Label40;
    vcl::TRadioButton* RCV_ON;
    vcl::TRadioButton* RCV_OFF;
    vcl::TLabel* Label8;
    vcl::TRadioButton* KRKR_ON;
    vcl::TRadioButton* KRKR_OFF;
    vcl::TLabel* Label14;
    vcl::TRadioButton* SLAVE_ON;
    vcl::TRadioButton* SLAVE_OFF;
    vcl::TLabel* Label41;
    vcl::TEdit* UPLIM_E;
    vcl::TScrollBar* UPLIM;
    vcl::TEdit* UPLIM_A;
    vcl::TLabel* Label42;
    vcl::TEdit* LWLIM_E;
    vcl::TScrollBar* LWLIM;
    vcl::TEdit* LWLIM_A;
    vcl::TSpeedButton* PROGRAM_BTN;
    vcl::TSpeedButton* READ_BTN;
    vcl::TSpeedButton* OpenBtn;
    vcl::TSpeedButton* SaveBtn;
    vcl::TSpeedButton* EXIT_BTN;

    // ---- MovePanel: live position, angle, FREE, live stretch and speed ----
    vcl::TLabel* Label7;
    vcl::TEdit* Move_E;
    vcl::TScrollBar* Move;
    vcl::TEdit* AGL_E;
    vcl::TCheckBox* Free;
    vcl::TLabel* Label1;
    vcl::TEdit* Stretch_E;
    vcl::TScrollBar* Stretch;
    vcl::TLabel* Label2;
    vcl::TEdit* Speed_E;
    vcl::TScrollBar* Speed;

    // ---- non-visual ----
    comm::TCommX* CommX1;
    vcl::TTimer* Tch;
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
    int DetectAndReadAll();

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

    // True only while a slider drag's work (and its transaction) runs.
    bool Busy = false;

    // True while a servo transaction waits for its answer; a follow-timer
    // tick that finds one does nothing (ServoOperations.h).
    bool InTransaction() const;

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
    void SetTabOrder();
    void BindEvents();
    // Tells the user, on the port box, which device a port name stands for
    // and why it could not be opened; the caption keeps its short form.
    void ShowPortDetail(const QString& detail);

    // ---- servo operations over the protocol (ServoOperations.cpp) ----
    // Byte strings are std::string; a block is the 58-byte parameter block.
    protocol::ServoProtocol& Servo();
    void Transact(std::string& Frame, int ExpectedLength, std::string& Reply);
    std::uint8_t ServoCommandByte(std::uint8_t Base);
    void ApplyBitRate(int RateIndex);
    int ProbeBitRate(std::string& Reply);
    bool ReadServoId(std::string& Reply);
    bool WriteServoId(std::string& Reply);
    bool SendPosition(int& Value);
    bool ReadStretch(int& Value);
    bool WriteStretch(std::uint8_t Value);
    bool ReadSpeed(int& Value);
    bool WriteSpeed(std::uint8_t Value);
    bool ReadParameterBlock(std::string& Block);
    bool WriteParameterBlock(std::string& Block);

    // ---- the parameter block on the controls (BlockControls.cpp) ----
    void DecodeBlock(const std::string& Block);
    void EncodeBlock(std::string& Block);
    bool IsBlockWritable(const std::string& Block);
    // Sends the free request and reads stretch and speed into Move, Stretch
    // and Speed, stopping at the first failure (IdentificationPanel.cpp).
    bool ReadLiveValues();

    template <class... Args>
    auto Handler(void (TForm1::*method)(Args...))
    {
        return [this, method](Args... args) { (this->*method)(std::forward<Args>(args)...); };
    }

    TForm1Options options_;
    std::unique_ptr<TDialogs> ownDialogs_;
    TDialogs* dialogs_;
    std::filesystem::path portMapDirectory_;
    std::filesystem::path settingsFile_;
    bool centred_ = false;
    std::unique_ptr<ServoLink> servoLink_;
};

}  // namespace torvane::ui
