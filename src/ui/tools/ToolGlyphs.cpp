/*
 * Paints a tool button's picture: DrawToolGlyph hands DrawGlyphCanvas a callback that picks one of
 * three drawing routines. Their coordinates are canvas pixels, with y growing downwards.
 */
#include "ToolGlyphs.h"

#include <QPainter>
#include <QPolygon>

#include "ui/GlyphCanvas.h"

namespace torvane::ui::tools {
namespace {

const QColor kDark(40, 40, 40);

void DrawMagnifier(QPainter& p)
{
    p.setPen(QPen(QColor(90, 90, 90), 1));
    p.drawLine(0, 13, 15, 13);
    p.setBrush(QColor(200, 230, 255));
    p.setPen(QPen(kDark, 2));
    p.drawEllipse(QPoint(6, 6), 4, 4);
    // The thick handle comes last, so its end covers the rim of the lens.
    p.setPen(QPen(QColor(140, 90, 30), 3));
    p.drawLine(10, 10, 14, 14);
}

void DrawCurve(QPainter& p)
{
    p.setPen(kDark);
    p.drawLine(1, 1, 1, 14);
    p.drawLine(1, 14, 15, 14);
    p.setPen(QPen(QColor(0, 160, 0), 2));
    p.drawPolyline(QPolygon({QPoint(3, 11), QPoint(6, 5), QPoint(9, 9), QPoint(12, 3), QPoint(14, 4)}));
}

void DrawTable(QPainter& p)
{
    p.setPen(kDark);
    p.setBrush(Qt::white);
    // A one-pixel outline adds a pixel to the size, so this frame reaches from 1 to 14.
    p.drawRect(1, 1, 13, 13);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(40, 80, 200));
    // Without a pen the fill covers exactly x 2 to 13 and y 2 to 4, inside the frame.
    p.drawRect(2, 2, 12, 3);
    p.setPen(QColor(120, 120, 120));
    for (int y = 7; y <= 12; y += 2)
        p.drawLine(3, y, 12, y);
    p.drawLine(6, 6, 6, 13);
}

}  // namespace

QPixmap DrawToolGlyph(ToolGlyph glyph)
{
    return DrawGlyphCanvas(16, 16, [glyph](QPainter& painter) {
        switch (glyph) {
        case ToolGlyph::Scan:
            DrawMagnifier(painter);
            break;
        case ToolGlyph::Plot:
            DrawCurve(painter);
            break;
        case ToolGlyph::Monitor:
            DrawTable(painter);
            break;
        }
    });
}

}  // namespace torvane::ui::tools
