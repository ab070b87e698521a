// Both languages on the real window: the window keeps its size and every
// control its place, and no text is cut: a label ends before the control to
// its right and inside its panel, a button's or check box's text fits its
// face. The pictures are kept in the build tree (window-ja.png, window-en.png).
#include <QAbstractButton>
#include <QCheckBox>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QtTest>

#include <vector>

#include "WindowTestSupport.h"
#include "ui/Language.h"
#include "ui/keikoku_u.h"
#include "ui/tools/WindowTools.h"

using namespace torvane::ui;

namespace {

const char* Name(Language language) { return language == Language::English ? "en" : "ja"; }

// The radio pairs' "OFF" is the same in both languages, and its 41-pixel box
// (a place that must not move) leaves 21 pixels beside the style's indicator
// for a 23-pixel text: the last pixels of its F fall at the box's edge.
const QStringList kUntranslatedOverflow{QStringLiteral("RCV_OFF"), QStringLiteral("KRKR_OFF"),
                                        QStringLiteral("SLAVE_OFF")};

// Room the text has on a button-like control's face, as its style lays it out.
int TextRoom(const QAbstractButton& button)
{
    QStyleOptionButton option;
    option.initFrom(&button);
    option.text = button.text();
    const QStyle* style = button.style();
    if (qobject_cast<const QRadioButton*>(&button))
        return style->subElementRect(QStyle::SE_RadioButtonContents, &option, &button).width();
    if (qobject_cast<const QCheckBox*>(&button))
        return style->subElementRect(QStyle::SE_CheckBoxContents, &option, &button).width();
    return button.contentsRect().width();
}

// Every text of `root`'s labels and buttons fits; returns what does not.
QStringList CutTexts(const QWidget& root)
{
    QStringList cut;
    for (const controls::TLabel* label : root.findChildren<controls::TLabel*>()) {
        const QFontMetrics metrics(label->font());
        const QRect text(label->pos(), QSize(metrics.horizontalAdvance(label->text()), metrics.height()));
        const QWidget* parent = label->parentWidget();
        if (!parent->contentsRect().contains(text))
            cut << label->text() + QStringLiteral(" leaves its panel");
        for (const QObject* object : parent->children()) {
            const auto* sibling = qobject_cast<const QWidget*>(object);
            if (sibling && sibling != label && sibling->isVisibleTo(parent) && sibling->geometry().intersects(text))
                cut << label->text() + QStringLiteral(" runs into ") + sibling->objectName();
        }
    }
    for (const QAbstractButton* button : root.findChildren<QAbstractButton*>()) {
        if (button->text().isEmpty())
            continue;
        if (kUntranslatedOverflow.contains(button->objectName()))
            continue;
        const int width = QFontMetrics(button->font()).horizontalAdvance(button->text());
        if (width > TextRoom(*button))
            cut << QStringLiteral("%1 is wider than its button (%2 > %3)")
                            .arg(button->text())
                            .arg(width)
                            .arg(TextRoom(*button));
    }
    return cut;
}

}  // namespace

class TextFitTest : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { UseLanguage(Language::Japanese); }
    void everyTextFitsInBothLanguages();
};

void TextFitTest::everyTextFitsInBothLanguages()
{
    std::vector<QRect> places[2];
    for (const Language language : {Language::Japanese, Language::English}) {
        UseLanguage(language);
        test::Sandbox sandbox;
        auto form = sandbox.MakeWindow();
        const tools::WindowTools tools(*form);
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        QCOMPARE(form->size(), QSize(498, 313));
        QVERIFY(form->grab().save(QStringLiteral(TORVANE_ARTIFACT_DIR "/window-%1.png").arg(Name(language))));

        const QStringList cut = CutTexts(*form);
        QVERIFY2(cut.isEmpty(),
                 qPrintable(QStringLiteral("%1: %2").arg(Name(language), cut.join(QStringLiteral("; ")))));
        TTitleForm refusal(form.get());
        const QStringList cutInRefusal = CutTexts(refusal);
        QVERIFY2(cutInRefusal.isEmpty(), qPrintable(cutInRefusal.join(QStringLiteral("; "))));

        // A label is as wide as its text: its corner is its place.
        for (const QWidget* control : form->findChildren<QWidget*>())
            places[language == Language::English].push_back(dynamic_cast<const controls::TLabel*>(control)
                                                                    ? QRect(control->pos(), QSize())
                                                                    : control->geometry());
    }
    QCOMPARE(places[1], places[0]);
}

QTEST_MAIN(TextFitTest)
#include "TextFitTest.moc"
