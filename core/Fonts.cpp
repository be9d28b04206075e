#include "core/Fonts.h"

#include <QFontDatabase>

QFont PixelFont(const char* family, int pixels, bool bold, bool italic)
{
    QFont f{QString::fromLatin1(family)};
    f.setStyleHint(QFont::SansSerif);
    f.setPixelSize(pixels);
    f.setBold(bold);
    f.setItalic(italic);
    return f;
}

QFont WindowFont()
{
    return PixelFont("Tahoma", 11);
}

QFont BoldWindowFont()
{
    // At this size Tahoma's bold look lives in the face's own bitmaps; its
    // outlines, smoothed, read as regular text. Unsmoothed, fully hinted
    // glyphs use those bitmaps and their whole-pixel widths.
    QFont f = PixelFont("Tahoma", 11, true);
    f.setStyleStrategy(QFont::NoAntialias);
    f.setHintingPreference(QFont::PreferFullHinting);
    return f;
}

QFont LogoFont()
{
    return PixelFont("Verdana", 21, true, true);
}

QFont ConsoleFont()
{
    // Named, not asked of fontconfig as "monospace": what that resolves to
    // differs between machines, and fontconfig does not mark every face that
    // draws a fixed grid as fixed pitch.
    QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    const QString family = QStringLiteral("DejaVu Sans Mono");
    if (QFontDatabase::hasFamily(family)) {
        f.setFamily(family);
        f.setStyleHint(QFont::TypeWriter);
        f.setFixedPitch(true);
    }
    return f;
}
