#pragma once
// The five pictures of the button bar, drawn in code at 24 x 16 pixels on a
// magenta ground that is then made transparent.
// Main thread only (QPixmap).
#include <QPixmap>

namespace torvane::ui {

enum class Glyph {
    Program,  // a computer with a green arrow pointing right
    Read,  // a chip with a green arrow pointing left
    Open,  // an open yellow folder
    Save,  // a red triangle pointing at a floppy disk
    Exit,  // a red no-entry sign
};

QPixmap DrawGlyph(Glyph glyph);

}  // namespace torvane::ui
