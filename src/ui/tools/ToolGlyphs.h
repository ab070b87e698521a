#pragma once
// The pictures of the three tool buttons, drawn in code at 16 x 16 pixels
// on a magenta ground that is then made transparent, like the button bar's
// own five. Main thread only (QPixmap).
#include <QPixmap>

namespace torvane::ui::tools {

enum class ToolGlyph {
    Scan,  // a magnifying glass over a line
    Plot,  // a green curve over two axes
    Monitor,  // a table of rows with a blue header
};

QPixmap DrawToolGlyph(ToolGlyph glyph);

}  // namespace torvane::ui::tools
