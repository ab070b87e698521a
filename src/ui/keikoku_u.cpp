/*
 * Builds a small fixed-size warning dialog in code and centres it on its screen when it is shown.
 * The constructor creates the labels and the button as children, so Qt deletes them with the
 * dialog. Pressing the button ends the dialog through done().
 */
#include "ui/keikoku_u.h"

#include <QPushButton>
#include <QScreen>
#include <QShowEvent>

#include "WindowFont.h"

namespace torvane::ui {

// Nothing here sets this pointer; the constructor leaves it alone.
TTitleForm* TitleForm = nullptr;

namespace {

constexpr int kModalResultOk = 1;

controls::TLabel* PlacedLabel(QWidget* parent, int left, int top, const QString& text)
{
    auto* label = new controls::TLabel(text, parent);
    label->move(left, top);
    return label;
}

}  // namespace

TTitleForm::TTitleForm(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("TitleForm"));
    // A dialog frame: fixed size, no minimise or maximise box.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setFont(WindowFont());
    setFixedSize(251, 101);
    setWindowTitle(tr("注意：書き込こみ不可"));

    Label2 = PlacedLabel(this, 4, 8, tr("機器の接続が正しくない可能性があります。"));
    QPalette black = Label2->palette();
    black.setColor(QPalette::WindowText, Qt::black);
    // Label2 gets a palette of its own, so its text stays black under another colour theme.
    Label2->setPalette(black);
    Label3 = PlacedLabel(this, 8, 32, tr("・同じＩＤの機器が複数接続されていませんか？"));
    Label7 = PlacedLabel(this, 8, 48, tr("・対象外の機器が接続されていませんか？"));

    Button1 = new QPushButton(QStringLiteral("OK"), this);
    Button1->setGeometry(84, 72, 75, 25);
    Button1->setDefault(true);
    // done(1) hides the dialog and makes 1 the result; closing it by the title bar rejects it,
    // which gives 0.
    connect(Button1, &QPushButton::clicked, this, [this] { done(kModalResultOk); });
    Button1->setFocus();
}

void TTitleForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (const QScreen* screen = this->screen()) {
        // The frame rectangle includes the title bar, so the whole window is centred in the area
        // left free by taskbars.
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}

}  // namespace torvane::ui
