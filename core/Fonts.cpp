#include "core/Fonts.h"

#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QScreen>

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
    if (bold && f.family() == Tahoma()) {
        if (pixels == 11 && ScreenRatio() == 1.0) {
            // The designed look: at this size Tahoma's bold lives in the
            // face's own bitmaps, which unsmoothed, fully hinted glyphs use
            // with their whole-pixel widths.
            f.setStyleStrategy(QFont::NoAntialias);
            f.setHintingPreference(QFont::PreferFullHinting);
        } else if (EmboldensRegular(f.family())) {
            f.setStyleName(QStringLiteral("Regular"));
        }
    }
    return f;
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

void AddTahomaTwin()
{
    if (QFontDatabase::hasFamily(Tahoma()))
        return;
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
