#include "ui/GlyphCanvas.h"

#include <QBitmap>
#include <QImage>

namespace torvane::ui {

// Paints on a magenta image, then makes transparent every pixel that has the colour the
// bottom-left corner holds once `draw` is done.
QPixmap DrawGlyphCanvas(int width, int height, const std::function<void(QPainter&)>& draw)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(255, 0, 255));
    {
        // The inner scope ends the painter before the image is converted.
        QPainter painter(&image);
        draw(painter);
    }
    QPixmap pixmap = QPixmap::fromImage(image);
    pixmap.setMask(pixmap.createMaskFromColor(image.pixelColor(0, height - 1), Qt::MaskInColor));
    return pixmap;
}

}  // namespace torvane::ui
