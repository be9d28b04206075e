#include "desktop/Fonts.h"

#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QRawFont>
#include <QScreen>

#include <algorithm>

namespace {

bool TahomaIsTwin = false;

const QString& Tahoma()
{
    static const QString name = QStringLiteral("Tahoma");
    return name;
}

// Device pixels per pixel of the layout, as the windows will be shown.
qreal ScreenRatio()
{
    const QScreen* screen = qGuiApp ? QGuiApplication::primaryScreen() : nullptr;
    return screen ? screen->devicePixelRatio() : 1.0;
}

} // namespace

QFont PixelFont(const char* family, int pixels, bool bold, bool italic)
{
    QFont f{QString::fromLatin1(family)};
    f.setStyleHint(QFont::SansSerif);
    f.setPixelSize(pixels);
    f.setBold(bold);
    f.setItalic(italic);
    // The layout is made for the faces' own widths. Full hinting rounds
    // every glyph's advance (Qt's default on Windows, and a desktop setting
    // on Linux) and makes an 11-pixel caption up to 6 pixels wider, so that
    // it no longer fits its control.
    f.setHintingPreference(QFont::PreferVerticalHinting);
    // Set, so that a bold parent's spacing (EvenBold) does not pass on.
    f.setLetterSpacing(QFont::AbsoluteSpacing, 0);
    f.setWordSpacing(0);
    if (bold && f.family() == Tahoma() && pixels == 11 && ScreenRatio() == 1.0) {
        // The designed look: at this size Tahoma's bold lives in the face's
        // own bitmaps, which unsmoothed, fully hinted glyphs use with their
        // whole-pixel widths.
        f.setStyleStrategy(QFont::NoAntialias);
        f.setHintingPreference(QFont::PreferFullHinting);
        return f;
    }
    return EvenBold(f);
}

QFont WindowFont()
{
    return PixelFont("Tahoma", 11);
}

QFont BoldWindowFont()
{
    return PixelFont("Tahoma", 11, true);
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

// Whether the Tahoma found is Wine's: its name table calls it so, in ASCII
// and in UTF-16 records alike.
bool TahomaIsWines()
{
    QFont bold{Tahoma()};
    bold.setBold(true);
    const QByteArray names = QRawFont::fromFont(bold).fontTable("name");
    const QByteArray name("WineTahoma");
    QByteArray wide;
    for (char c : name)
        wide.append('\0').append(c);
    return names.contains(name) || names.contains(wide);
}

void AddTahomaTwin()
{
    if (QFontDatabase::hasFamily(Tahoma())) {
        // The system's own Tahoma, which is the twin under Wine.
        TahomaIsTwin = TahomaIsWines();
        return;
    }
    // Only the files known to hold the twin; nothing is searched for.
    for (const char* file :
         {"/usr/share/wine/fonts/tahoma.ttf", "/usr/share/wine/fonts/tahomabd.ttf"})
        if (QFile::exists(QString::fromLatin1(file)) &&
            QFontDatabase::addApplicationFont(QString::fromLatin1(file)) >= 0)
            TahomaIsTwin = true;
}

bool EmboldensRegular(const QString& family)
{
    return TahomaIsTwin && family.compare(Tahoma(), Qt::CaseInsensitive) == 0;
}

qreal BoldExtraWidth(const QFont& font)
{
    static const QString letters = QStringLiteral("abcdefghijklmnopqrstuvwxyz");
    QFont bold = font;
    bold.setStyleName(QString());
    bold.setLetterSpacing(QFont::AbsoluteSpacing, 0);
    bold.setBold(true);
    QFont regular = bold;
    regular.setBold(false);
    const qreal extra = QFontMetricsF(bold).horizontalAdvance(letters) -
                        QFontMetricsF(regular).horizontalAdvance(letters);
    return std::max<qreal>(0, extra / letters.size());
}

QFont EvenBold(QFont font)
{
    if (font.bold() && EmboldensRegular(font.family())) {
        font.setStyleName(QStringLiteral("Regular"));
        const qreal extra = BoldExtraWidth(font);
        font.setLetterSpacing(QFont::AbsoluteSpacing, extra);
        font.setWordSpacing(-extra); // a bold space is no wider
    }
    return font;
}

qreal BoldOverstrike(const QFont& font)
{
    if (!font.bold() || (font.styleStrategy() & QFont::NoAntialias) ||
        !EmboldensRegular(QFontInfo(font).family()))
        return 0;
    // Qt's own emboldening of the regular face thickens by a 24th of the size.
    return std::max<qreal>(0, BoldExtraWidth(font) - font.pixelSize() / 24.0);
}
