/*
 * Builds the font, registering the substitute family before the QFont that may need it is made.
 */
#include "WindowFont.h"

#include <QFontDatabase>
#include <QStringList>

namespace torvane::ui {

QFont WindowFont()
{
    const QString family = QString::fromUtf8(kWindowFontFamily);
    if (!QFontDatabase::families().contains(family))
        QFont::insertSubstitution(family, QString::fromUtf8(kFallbackFontFamily));
    QFont font(family);
    // Pixels, unlike points, do not scale with the screen's DPI.
    font.setPixelSize(kWindowFontPixelSize);
    return font;
}

}  // namespace torvane::ui
