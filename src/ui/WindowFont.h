#pragma once
// The window's font: "ＭＳ Ｐゴシック" at 12 pixels. Where that family is not
// installed, Qt is told to substitute IPAPGothic, which has the same metrics,
// so the pixel layout holds and Japanese text is drawn with real glyphs.
// Main thread only; call after the application object exists.
#include <QFont>

namespace torvane::ui {

inline constexpr char kWindowFontFamily[] = "ＭＳ Ｐゴシック";
inline constexpr char kFallbackFontFamily[] = "IPAPGothic";
inline constexpr int kWindowFontPixelSize = 12;

QFont WindowFont();

}  // namespace torvane::ui
