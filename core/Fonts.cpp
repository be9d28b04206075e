#include "core/Fonts.h"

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
