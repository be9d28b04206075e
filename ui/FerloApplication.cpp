#include "ui/FerloApplication.h"

#include "desktop/Accessible.h"
#include "desktop/FerloStyle.h"
#include "desktop/Fonts.h"
#include "desktop/WindowPlacement.h"
#include "ui/MainForm.h"
#include "ui/MessageBoxes.h"
#include "ui/SessionEnd.h"

#include <QDir>
#include <QFontDatabase>
#include <QIcon>
#include <QIconEngine>
#include <QImage>
#include <QLibraryInfo>
#include <QPixmap>
#include <QProcess>
#include <QResource>
#include <QSettings>
#include <QTimer>
#include <QTranslator>

#include <exception>

namespace {

QIcon LoadProgramIcon()
{
    // One folder per size, as the build puts them in, each with the square's
    // pixels as a QImage of 32-bit ARGB holds them on a little-endian
    // machine (ui/icon-pixels.py): nothing to decode.
    QIcon icon;
    const QDir sizes(QStringLiteral(":/ferlo/icons"));
    for (const QString& size : sizes.entryList(QDir::Dirs)) {
        const int side = size.section(u'x', 0, 0).toInt();
        const QResource pixels(sizes.filePath(size + QStringLiteral("/ferlo.argb")));
        const QByteArray data = pixels.uncompressedData();
        if (side <= 0 || data.size() != qsizetype(side) * side * 4)
            continue;
        const QImage image(reinterpret_cast<const uchar*>(data.constData()), side, side,
                           QImage::Format_ARGB32);
        icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}

// The program icon, decoded when a window first asks for it: a start that
// runs the encoder at once does not wait for six pictures.
class TProgramIconEngine : public QIconEngine
{
public:
    QIconEngine* clone() const override { return new TProgramIconEngine(*this); }
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        Icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return Icon().pixmap(size, mode, state);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state,
                         qreal scale) override
    {
        return Icon().pixmap(size, scale, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return Icon().actualSize(size, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        return Icon().availableSizes(mode, state);
    }
    QString key() const override { return QStringLiteral("FerloProgramIcon"); }
    bool isNull() override { return false; }

private:
    const QIcon& Icon()
    {
        if (icon_.isNull())
            icon_ = LoadProgramIcon();
        return icon_;
    }
    QIcon icon_;
};

// Qt's file dialog keeps its history, folders and column widths through
// QSettings in a file of its own (QtProject.conf) and writes it whenever a
// dialog is destroyed. Ferlo keeps nothing but Ferlo389.ini: such settings
// go to a folder that cannot be made, so not even an empty file appears.
// (On Windows they go to the registry, where these paths do not apply.)
void KeepQtSettingsOutOfFiles()
{
    for (QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat})
        for (QSettings::Scope scope : {QSettings::UserScope, QSettings::SystemScope})
            QSettings::setPath(format, scope, QProcess::nullDevice());
}

// On Windows, Qt's own FreeType engine draws the text, as on Linux: the
// same glyphs, widths and 11-pixel bold bitmaps as there. GDI rounds every
// advance to whole pixels, and DirectWrite (which Qt takes for vertical
// hinting) mixes bold and regular glyphs under Wine. Called before the
// application object, which reads the platform; a platform the user names
// is kept.
int& WithFontEngine(int& argc)
{
#ifdef Q_OS_WIN
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "windows:fontengine=freetype");
#endif
    return argc;
}

} // namespace

TFerloApplication::TFerloApplication(int& argc, char** argv)
    : QApplication(WithFontEngine(argc), argv)
{
    KeepQtSettingsOutOfFiles();
    KeepFixedSizesOnWayland();
    // No display name: Qt would append it to every window title. Message
    // boxes carry "Ferlo" as their title themselves.
    setApplicationName(QStringLiteral("Ferlo"));
    setStyle(new TFerloStyle); // the application takes ownership
    InstallAccessibleInterfaces();
    // Every window shows this one: the main window, the dialogs, the
    // consoles and the message boxes. On X it goes to the window manager once
    // the first window is drawn (see notify): six sizes of it would otherwise
    // go out, and be read back by the window manager, before the first paint.
    icon_ = QIcon(new TProgramIconEngine);
    iconGiven_ = platformName() != QLatin1String("xcb");
    if (iconGiven_)
        setWindowIcon(icon_);
    SetUpFonts();
    // Qt's own texts (standard buttons, file dialog, edit menus) in German
    // like the rest of the window, whatever the user's locale.
    auto* qtTexts = new QTranslator(this);
    if (qtTexts->load(QStringLiteral("qtbase_de"),
                      QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        installTranslator(qtTexts);
}

bool TFerloApplication::notify(QObject* receiver, QEvent* event)
{
    if (!iconGiven_ && event->type() == QEvent::Paint) {
        // Once this paint is flushed; the windows made before take it then.
        iconGiven_ = true;
        QTimer::singleShot(0, this, [this] { setWindowIcon(icon_); });
    }
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        ShowError(QString::fromUtf8(e.what()));
    }
    return false;
}

bool TFerloApplication::event(QEvent* event)
{
    if (event->type() == QEvent::Quit)
        QuitAsked();
    return QApplication::event(event);
}

void TFerloApplication::ShowError(const QString& text)
{
    // Over the window it is about; without a shown active window (Wayland
    // reports only the focused one), over the main window.
    QWidget* parent = activeWindow();
    if (!parent || !parent->isVisible())
        parent = MainForm && MainForm->isVisible() ? MainForm : nullptr;
    ShowMessage(parent, text, QMessageBox::Critical);
}

QIcon ProgramIcon()
{
    // Decoding all six pictures is done once: the windows share the application's.
    if (const auto* app = qobject_cast<const TFerloApplication*>(QCoreApplication::instance()))
        return app->Icon();
    return LoadProgramIcon();
}

void SetUpFonts()
{
    AddTahomaTwin();
    if (!QFontDatabase::hasFamily(QStringLiteral("Verdana")) &&
        QFontDatabase::hasFamily(QStringLiteral("Veranda")))
        QFont::insertSubstitution(QStringLiteral("Verdana"), QStringLiteral("Veranda"));
    QApplication::setFont(WindowFont());
}
