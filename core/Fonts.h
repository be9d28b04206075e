#pragma once

#include <QFont>

// The fonts of the windows, in pixels at 96 dpi. Tahoma and Verdana where
// installed (SetUpFonts adds their metric twins), else a sans-serif of the
// same size.
QFont PixelFont(const char* family, int pixels, bool bold = false, bool italic = false);
QFont WindowFont();     // Tahoma, 11 pixels
QFont BoldWindowFont(); // the same, bold as on Windows
QFont LogoFont();       // Verdana, 21 pixels, bold italic
// The encoder console's: DejaVu Sans Mono, which the package brings, at the
// size of the system's fixed font; that font itself where the face is missing.
QFont ConsoleFont();
