#pragma once

#include <QApplication>
#include <QIcon>

// The application object. An exception that escapes an event handler ends
// that handler only: it is shown in the error box and the loop goes on.
class TFerloApplication : public QApplication
{
    Q_OBJECT
public:
    TFerloApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;

    // The error box: critical, titled "Ferlo", with the error's text. Every
    // message box of the program sets that title itself.
    static void ShowError(const QString& text);

    // The program icon, decoded once for every window that shows it.
    const QIcon& Icon() const { return icon_; }

protected:
    // A quit asked of the application: the session manager's end too.
    bool event(QEvent* event) override;

private:
    QIcon icon_;
    bool iconGiven_ = false; // to the windows, as the application's icon
};

// Tahoma 8 pt for every window (desktop/Fonts.h). Where Tahoma and Verdana are
// not installed, the metric twins of Debian's fonts-wine and
// fonts-arkpandora stand in, or else a sans-serif of the same size.
void SetUpFonts();

// The program icon in every size it is built in, 16 to 256 pixels: the
// application's, where there is one.
QIcon ProgramIcon();
