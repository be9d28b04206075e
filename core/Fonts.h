#pragma once

#include <QFont>
#include <QString>

// The fonts of the windows, in pixels at 96 dpi. Tahoma and Verdana where
// installed (SetUpFonts adds their metric twins), else a sans-serif of the
// same size. A bold font is a real bold at every scale (see PixelFont).
QFont PixelFont(const char* family, int pixels, bool bold = false, bool italic = false);
QFont WindowFont();     // Tahoma, 11 pixels
QFont BoldWindowFont(); // the same, bold as on Windows
QFont LogoFont();       // Verdana, 21 pixels, bold italic
// The encoder console's: DejaVu Sans Mono, which the package brings, at the
// size of the system's fixed font; that font itself where the face is missing.
QFont ConsoleFont();

// Adds Wine's Tahoma (fonts-wine) where Tahoma itself is missing, and finds
// out whether the Tahoma in use is that twin.
void AddTahomaTwin();
// Whether the family's bold is drawn from its regular face, emboldened: Wine's
// Tahoma keeps its bold in 11-pixel bitmaps, and its bold outlines are the
// regular ones spaced wider, which read as regular text.
bool EmboldensRegular(const QString& family);
