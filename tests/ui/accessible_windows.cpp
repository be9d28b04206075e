// Shows every kind of window the program has at once (main window, job
// dialog, info window, encoder console, a batch's window, a message box, the
// overwrite question) for a screen-reader client to read, prints "ready" when
// they are up, "opened URL" for each
// address the program hands to the desktop, and "shown InfoForm modal" or
// "hidden InfoForm" as the info window comes and goes. A line "menu" on
// standard input opens the context menu of the preset box's edit by its key,
// as its key does, and prints "menu". Runs until killed.
#include "console/ConsoleWindow.h"
#include "encoder/EncoderProcess.h"
#include "info/InfoForm.h"
#include "jobs/BatchWindow.h"
#include "jobs/JobForm.h"
#include "jobs/OverwriteQuestion.h"
#include "ui/FerloApplication.h"
#include "ui/MainForm.h"
#include "ui/MessageBoxes.h"
#include "ui/Program.h"

#include <QComboBox>
#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QDir>
#include <QLineEdit>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include <cstdio>
#include <cstring>
#include <functional>
#include <unistd.h>
#include <vector>

class TUrlPrinter : public QObject
{
    Q_OBJECT
public slots:
    void Open(const QUrl& url)
    {
        std::printf("opened %s\n", qPrintable(url.toString()));
        std::fflush(stdout);
    }
};

class TShowPrinter : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* w = static_cast<QWidget*>(watched);
        if (event->type() == QEvent::Show)
            std::printf("shown %s %s\n", qPrintable(w->objectName()),
                        w->isModal() ? "modal" : "modeless");
        else if (event->type() == QEvent::Hide)
            std::printf("hidden %s\n", qPrintable(w->objectName()));
        std::fflush(stdout);
        return false;
    }
};

int main(int argc, char** argv)
{
    TFerloApplication app(argc, argv);
    QTemporaryDir home;
    if (!home.isValid() || !QDir::setCurrent(home.path()))
        return 1;
    TUrlPrinter printer;
    for (const char* scheme : {"https", "mailto"})
        QDesktopServices::setUrlHandler(QLatin1String(scheme), &printer, "Open");

    SetUpUnits();
    EncoderFound = true; // no warning box at start
    CreateForms();
    MainForm->show();
    TJob job;
    job.InFile = QDir::current().filePath(QStringLiteral("Mein Lied.wav"));
    job.OutFile = QDir::current().filePath(QStringLiteral("Mein Lied.mp3"));
    job.DoIt = true;
    JobForm->LoadJob(job, 2, 3);
    JobForm->show();
    InfoForm->show();
    TShowPrinter showPrinter;
    InfoForm->installEventFilter(&showPrinter);
    TConsoleWindow console(QStringLiteral("Ferlo - Codiere Mein Lied.wav ..."));
    console.AppendOutput(QStringLiteral("LAME 3.100 64bits (http://lame.sf.net)\n"));
    console.show();
    TBatchProgressWindow batch;
    batch.Start({job.InFile, QDir::current().filePath(QStringLiteral("Zwei.wav")),
                 QDir::current().filePath(QStringLiteral("Drei.wav"))});
    batch.Begin();
    batch.Started(0);
    // The modal windows, each from the event loop of the one before; "ready"
    // once the last is up. A window added here is walked as the others are.
    const std::vector<std::function<void()>> modal = {
        [] {
            ShowMessage(MainForm, QStringLiteral("Unable to write to Ferlo389.ini"),
                        QMessageBox::Critical);
        },
        [] { AskOverwrite(MainForm, {QDir::current().filePath(QStringLiteral("Mein Lied.mp3"))}); },
    };
    for (const auto& show : modal)
        QTimer::singleShot(0, show);
    QTimer::singleShot(0, [] {
        std::printf("ready\n");
        std::fflush(stdout);
    });
    QSocketNotifier commands(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&commands, &QSocketNotifier::activated, [&commands] {
        char line[64] = {};
        const ssize_t got = ::read(STDIN_FILENO, line, sizeof line - 1);
        if (got <= 0) {
            commands.setEnabled(false);
            return;
        }
        if (std::strncmp(line, "menu", 4) != 0)
            return;
        // What the key does there (the modal boxes hold the keyboard).
        QLineEdit* edit = MainForm->SPreset->lineEdit();
        QTimer::singleShot(0, [] {
            std::printf("menu\n");
            std::fflush(stdout);
        });
        const QPoint at = edit->rect().center();
        QContextMenuEvent request(QContextMenuEvent::Keyboard, at, edit->mapToGlobal(at));
        QApplication::sendEvent(edit, &request);
    });
    const int status = app.exec();
    DestroyForms();
    ReleaseUnits();
    return status;
}

#include "accessible_windows.moc"
