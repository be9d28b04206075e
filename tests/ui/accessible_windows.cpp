// Shows every kind of window the program has at once (main window, job
// dialog, info window, encoder console, a batch's window, a message box) for a screen-reader
// client to read, prints "ready" when they are up, "opened URL" for each
// address the program hands to the desktop, and "shown InfoForm modal" or
// "hidden InfoForm" as the info window comes and goes. Runs until killed.
#include "console/ConsoleWindow.h"
#include "encoder/EncoderProcess.h"
#include "info/InfoForm.h"
#include "jobs/BatchWindow.h"
#include "jobs/JobForm.h"
#include "ui/FerloApplication.h"
#include "ui/MainForm.h"
#include "ui/MessageBoxes.h"
#include "ui/Program.h"

#include <QDesktopServices>
#include <QDir>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include <cstdio>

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
    QTimer::singleShot(0, [] {
        std::printf("ready\n");
        std::fflush(stdout);
        ShowMessage(MainForm, QStringLiteral("Unable to write to Ferlo389.ini"),
                    QMessageBox::Critical);
    });
    const int status = app.exec();
    DestroyForms();
    ReleaseUnits();
    return status;
}

#include "accessible_windows.moc"
