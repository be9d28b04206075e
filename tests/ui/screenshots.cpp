// Saves each window of the program as a PNG, so that its layout can be looked
// at without starting it: ferlo_screenshots [folder]
#include "info/InfoForm.h"
#include "jobs/JobForm.h"
#include "ui/FerloApplication.h"
#include "ui/MainForm.h"
#include "ui/Program.h"

#include <QDir>
#include <QPixmap>
#include <QRadioButton>
#include <QTabWidget>
#include <QTemporaryDir>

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
    DestroyForms();
    ReleaseUnits();
    return ok ? 0 : 1;
}
