#include "ui/FerloApplication.h"

#include "core/Accessible.h"
#include "core/Fonts.h"
#include "ui/FerloStyle.h"
#include "ui/MessageBoxes.h"

#include <QDir>
#include <QFontDatabase>
#include <QIcon>
#include <QLibraryInfo>
#include <QTranslator>

#include <exception>

TFerloApplication::TFerloApplication(int& argc, char** argv) : QApplication(argc, argv)
{
    // No display name: Qt would append it to every window title. Message
    // boxes carry "Ferlo" as their title themselves.
    setApplicationName(QStringLiteral("Ferlo"));
    setStyle(new TFerloStyle); // the application takes ownership
    InstallAccessibleInterfaces();
    // Every window without an icon of its own shows this one: the dialogs,
    // the consoles and the message boxes.
    setWindowIcon(ProgramIcon());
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
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        ShowError(QString::fromUtf8(e.what()));
    }
    return false;
}

void TFerloApplication::ShowError(const QString& text)
{
    ShowMessage(activeWindow(), text, QMessageBox::Critical);
}

QIcon ProgramIcon()
{
    // One folder per size, as the build puts them in.
    QIcon icon;
    const QDir sizes(QStringLiteral(":/ferlo/icons"));
    for (const QString& size : sizes.entryList(QDir::Dirs))
        icon.addFile(sizes.filePath(size + QStringLiteral("/ferlo.png")));
    return icon;
}

void SetUpFonts()
{
    AddTahomaTwin();
    if (!QFontDatabase::hasFamily(QStringLiteral("Verdana")) &&
        QFontDatabase::hasFamily(QStringLiteral("Veranda")))
        QFont::insertSubstitution(QStringLiteral("Verdana"), QStringLiteral("Veranda"));
    QApplication::setFont(WindowFont());
}
