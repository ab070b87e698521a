#pragma once
// A button glyph drawn in code: `draw` paints on a magenta ground of
// `width` x `height` pixels; the colour of the bottom-left pixel is then made
// transparent, as the button bar's pictures have always been.
// Main thread only (QPixmap).
#include <QPainter>
#include <QPixmap>

#include <functional>

namespace torvane::ui {

QPixmap DrawGlyphCanvas(int width, int height, const std::function<void(QPainter&)>& draw);

}  // namespace torvane::ui
