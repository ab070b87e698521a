// Renders the window offscreen in its font: every label is exactly as wide as
// its text, and Japanese text is drawn with real glyphs, not boxes. The
// picture is kept in the build tree (window.png) for people to look at.
#include <QFontInfo>
#include <QImage>
#include <QPainter>
#include <QtTest>

#include "WindowTestSupport.h"

using namespace torvane::ui;

namespace {

bool IsInk(QRgb pixel, QRgb ground) { return qGray(pixel) + 60 < qGray(ground); }

// The rightmost column holding ink, or -1.
int RightmostInk(const QImage& image)
{
    const QRgb ground = image.pixel(image.width() - 1, 0);
    for (int x = image.width() - 1; x >= 0; --x)
        for (int y = 0; y < image.height(); ++y)
            if (IsInk(image.pixel(x, y), ground))
                return x;
    return -1;
}

QImage RenderText(const QFont& font, const QString& text)
{
    QImage image(64, 20, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(2, 15, text);
    return image;
}

}  // namespace

class WindowRenderTest : public QObject {
    Q_OBJECT

private slots:
    void labelsAreAsWideAsTheirText();
    void japaneseIsDrawnWithRealGlyphs();
};

void WindowRenderTest::labelsAreAsWideAsTheirText()
{
    test::Sandbox sandbox;
    auto form = sandbox.MakeWindow();
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    const QImage window = form->grab().toImage();
    QVERIFY(window.save(QStringLiteral(TORVANE_ARTIFACT_DIR "/window.png")));

    const QList<controls::TLabel*> labels = form->findChildren<controls::TLabel*>();
    QCOMPARE(labels.size(), 21);
    for (controls::TLabel* label : labels) {
        const QFontMetrics metrics(label->font());
        const QString name = label->text();
        QVERIFY2(label->width() == metrics.horizontalAdvance(label->text()), qPrintable(name));
        QVERIFY2(label->height() == metrics.height(), qPrintable(name));
        // The ink reaches the right edge: the label is no wider than its text.
        const QImage picture = label->grab().toImage();
        const int ink = RightmostInk(picture);
        QVERIFY2(ink >= picture.width() - 4, qPrintable(name));
    }
}

void WindowRenderTest::japaneseIsDrawnWithRealGlyphs()
{
    test::Sandbox sandbox;
    auto form = sandbox.MakeWindow();
    const QFont font = form->Label39->font();
    const QString family = QFontInfo(font).family();
    QVERIFY2(family == QStringLiteral("IPAPGothic") || family == QString::fromUtf8("ＭＳ Ｐゴシック"),
             qPrintable(family));
    const QFontMetrics metrics(font);
    for (controls::TLabel* label : form->findChildren<controls::TLabel*>())
        for (QChar c : label->text())
            QVERIFY2(metrics.inFont(c), qPrintable(label->text()));
    // A character no font has is drawn as a box; real glyphs look different.
    const QImage box = RenderText(font, QString(QChar(0xE000)));
    for (const char* text : {"ス", "ゴ", "最", "Ｍ"})
        QVERIFY2(RenderText(font, QString::fromUtf8(text)) != box, text);
}

QTEST_MAIN(WindowRenderTest)
#include "WindowRenderTest.moc"
