// Saves each window of the program as a PNG, so that its layout can be looked
// at without starting it: ferlo_screenshots [folder]
#include "console/ConsoleWindow.h"
#include "encoder/EncoderProcess.h"
#include "info/InfoForm.h"
#include "jobs/BatchWindow.h"
#include "jobs/JobForm.h"
#include "ui/FerloApplication.h"
#include "ui/MainForm.h"
#include "ui/MessageBoxes.h"
#include "ui/Program.h"

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QPixmap>
#include <QRadioButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

static bool Save(QWidget* w, const QDir& dir, const QString& name)
{
    w->show();
    QCoreApplication::processEvents();
    const QString path = dir.filePath(name);
    const bool ok = w->grab().save(path);
    std::printf("%s %s\n", ok ? "saved" : "FAILED", qPrintable(path));
    w->hide();
    return ok;
}

int main(int argc, char** argv)
{
    TFerloApplication app(argc, argv);
    // Absolute before the current folder changes below.
    const QDir dir(
        QDir(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath()).absolutePath());
    // A preset file of its own: the pictures show the first start.
    QTemporaryDir home;
    if (!home.isValid() || !QDir::setCurrent(home.path()))
        return 1;
    SetUpUnits();
    // The pictures show a machine with the encoder installed, not its warning.
    EncoderFound = true;
    CreateForms();
    bool ok = Save(MainForm, dir, QStringLiteral("MainForm.png"));
    MainForm->SMVBRnew->setChecked(true);
    MainForm->SRateAuto->setChecked(true);
    ok &= Save(MainForm, dir, QStringLiteral("MainForm-VBR.png"));
    // The second of three jobs, as a batch shows it.
    TJob job;
    job.InFile = QDir::current().filePath(QStringLiteral("Musik/Mein Lied.wav"));
    job.OutFile = QDir::current().filePath(QStringLiteral("Musik/Mein Lied.mp3"));
    job.DoIt = true;
    JobForm->LoadJob(job, 2, 3);
    ok &= Save(JobForm, dir, QStringLiteral("JobForm.png"));
    ok &= Save(InfoForm, dir, QStringLiteral("InfoForm.png"));
    InfoForm->SheetContainer->setCurrentWidget(InfoForm->SH_Help);
    ok &= Save(InfoForm, dir, QStringLiteral("InfoForm-Help.png"));
    // An encoder run half way, as its console shows it.
    TConsoleWindow console(QStringLiteral("Ferlo - Codiere Mein Lied.wav ..."));
    console.AppendOutput(QStringLiteral(
        "LAME 3.100 64bits (http://lame.sf.net)\n"
        "Using polyphase lowpass filter, transition band: 16538 Hz - 17071 Hz\n"
        "Encoding Mein Lied.wav to Mein Lied.mp3\n"
        "Encoding as 44.1 kHz j-stereo MPEG-1 Layer III (11x) 128 kbps qval=3\n"
        "    Frame          |  CPU time/estim | REAL time/estim | play/CPU |    ETA\n"
        "  2150/5742  (37%)|    0:01/    0:03|    0:01/    0:03|   45.123x|    0:02\r"));
    ok &= Save(&console, dir, QStringLiteral("Console.png"));
    // A batch of three: one made, one running, one that failed.
    TBatchProgressWindow batch;
    const QString folder = QDir::current().absolutePath() + QLatin1Char('/');
    batch.Start({folder + QStringLiteral("Eins.wav"), folder + QStringLiteral("Zwei.wav"),
                 folder + QStringLiteral("Drei.wav")});
    batch.Started(0);
    batch.Ended(0, std::nullopt);
    batch.Started(1);
    batch.Ended(1, TRunFailure{folder + QStringLiteral("Zwei.wav"), QStringLiteral("kaputt")});
    batch.Started(2);
    ok &= Save(&batch, dir, QStringLiteral("BatchWindow.png"));
    // The message box the program shows when its preset file cannot be written.
    QTimer grabber;
    QObject::connect(&grabber, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        grabber.stop();
        ok &= Save(box, dir, QStringLiteral("MessageBox.png"));
        box->close();
    });
    grabber.start(50);
    ShowMessage(MainForm, QStringLiteral("Unable to write to Ferlo389.ini"), QMessageBox::Critical);
    DestroyForms();
    ReleaseUnits();
    return ok ? 0 : 1;
}
