#pragma once

#include <QFont>
#include <QString>

// The fonts of the windows, in pixels at 96 dpi. Tahoma and Verdana where
// installed (SetUpFonts adds their metric twins), else a sans-serif of the
// same size. A bold font reads as bold at every scale (see PixelFont and
// BoldOverstrike).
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
// Whether the family's bold is drawn emboldened: Wine's Tahoma keeps its bold
// in 11-pixel bitmaps, and its bold outlines are the regular ones spaced
// wider, which read as regular text.
bool EmboldensRegular(const QString& family);
// The width, in pixels of the layout, that the family's bold face adds to a
// letter at the font's size, on average.
qreal BoldExtraWidth(const QFont& font);
// A bold font of a family whose bold is drawn emboldened: the regular
// outlines, each letter (not the space) as much wider as the bold face makes
// it on average,
// that width filled with ink when drawn (BoldOverstrike), so that the text is
// as even and as heavy as a real bold. Any other font as it is.
QFont EvenBold(QFont font);
// How far a text in the font is drawn over itself, to the right, in pixels of
// the layout, so that it reads as bold: where the family's bold is drawn
// emboldened and not from the face's bitmaps, the extra width of its letters
// less what Qt's emboldening covers; 0 for every other font.
qreal BoldOverstrike(const QFont& font);
