#pragma once
// The controls that carry no events of their own: labels that size themselves
// to their text, panels (raised bevel or none) and radio buttons. Checking a
// radio button unchecks the radio buttons that share its parent, so each pair
// sits alone on its own panel.
// Thread rules: main thread only.
#include <QFrame>
#include <QLabel>
#include <QRadioButton>

namespace torvane::ui::controls {

class TLabel : public QLabel {
public:
    TLabel(const QString& caption, QWidget* parent);

    // Sets the text and sizes the label to it, as wide as the text and one line high.
    void SetCaption(const QString& caption);

protected:
    void changeEvent(QEvent* event) override;

private:
    void AutoSize();
};

class TPanel : public QFrame {
public:
    enum class Bevel { Raised, None };
    TPanel(Bevel bevel, QWidget* parent);
};

class TRadioButton : public QRadioButton {
public:
    TRadioButton(const QString& caption, QWidget* parent);

    bool Checked() const { return isChecked(); }
    void SetChecked(bool checked) { setChecked(checked); }
};

}  // namespace torvane::ui::controls
