// The parameter sliders and their number edits, the limiters' angle edits,
// the ID check and the factory defaults (the parameter table's). None of
// these handlers raises or writes a status, except RequireServoId's prompt.
#include <QString>

#include "files/IntegerText.h"
#include "servo/Angles.h"
#include "servo/ParameterTable.h"
#include "ui/StatusCaption.h"
#include "ui/Torvane15_u.h"

namespace torvane::ui {
namespace {

using servo::AngleOfPosition;

using servo::PositionOfAngle;

const QString kDegree = QString::fromUtf8("°");

QString AngleText(int position) { return QString::number(AngleOfPosition(position)) + kDegree; }

int ParseOr(const QString& text, int fallback) { return files::ParseIntegerText(text.toStdString(), fallback); }

}  // namespace

void TForm1::ScrollBarChange(TObject* Sender)
{
    auto* slider = dynamic_cast<controls::TScrollBar*>(Sender);
    controls::TEdit* edit = parameterControls_->EditOf(Sender);
    if (slider && edit)
        edit->SetText(QString::number(slider->Position()));
}

void TForm1::ScrollBarChange2(TObject* Sender)
{
    if (Sender == UPLIM) {
        UPLIM_E->SetText(QString::number(UPLIM->Position()));
        UPLIM_A->SetText(AngleText(UPLIM->Position()));
    } else if (Sender == LWLIM) {
        LWLIM_E->SetText(QString::number(LWLIM->Position()));
        LWLIM_A->SetText(AngleText(LWLIM->Position()));
    }
}

void TForm1::VeskKeyDown(TObject* Sender, Word& Key, TShiftState Shift)
{
    static_cast<void>(Shift);
    if (Key == controls::kEnterKey)
        VeskExit(Sender);
}

void TForm1::VeskExit(TObject* Sender)
{
    auto* edit = dynamic_cast<controls::TEdit*>(Sender);
    controls::TScrollBar* slider = parameterControls_->SliderOf(Sender);
    if (!edit || !slider)
        return;
    slider->SetPosition(ParseOr(edit->Text(), slider->Position()));
    // The edit always ends up showing the slider's actual position.
    if (edit == UPLIM_E || edit == LWLIM_E)
        ScrollBarChange2(slider);
    else
        ScrollBarChange(slider);
}

void TForm1::VeskKeyDown2(TObject* Sender, Word& Key, TShiftState Shift)
{
    static_cast<void>(Shift);
    if (Key == controls::kEnterKey)
        VeskExit2(Sender);
}

void TForm1::VeskExit2(TObject* Sender)
{
    auto* edit = dynamic_cast<controls::TEdit*>(Sender);
    controls::TScrollBar* slider = parameterControls_->SliderOf(Sender);
    if (!edit || !slider)
        return;
    const int angle = ParseOr(edit->Text(), AngleOfPosition(slider->Position()));
    slider->SetPosition(PositionOfAngle(angle));
    ScrollBarChange2(slider);
}

void TForm1::VeskEnter2(TObject* Sender)
{
    auto* edit = dynamic_cast<controls::TEdit*>(Sender);
    controls::TScrollBar* slider = parameterControls_->SliderOf(Sender);
    if (edit && slider)
        edit->SetText(QString::number(AngleOfPosition(slider->Position())));
}

bool TForm1::RequireServoId()
{
    if (IdNumber->ItemIndex() >= 1)
        return true;
    SetStatus(tr("ＩＤを選択してください"));
    return false;
}

void TForm1::RefreshParameterEdits()
{
    parameterControls_->RefreshEdits();
    OFFSET_E->SetText(QString::number(OFFSET_E->Tag));
}

// The offset and the motion panel keep what they hold: the factory defaults
// are those of the parameters PROGRAM writes.
void TForm1::ResetToDefaults()
{
    parameterControls_->Show(servo::FactoryDefaults());
    RefreshParameterEdits();
}

}  // namespace torvane::ui
