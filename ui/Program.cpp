#include "ui/Program.h"

#include "desktop/WindowPlacement.h"
#include "encoder/EncoderProcess.h"
#include "info/InfoForm.h"
#include "jobs/JobForm.h"
#include "jobs/JobList.h"
#include "presets/PresetList.h"
#include "ui/FerloApplication.h"
#include "ui/MainForm.h"
#include "ui/SessionEnd.h"

#include <QApplication>
#include <QTimer>

#include <exception>

void SetUpUnits()
{
    // The job dialog's, the info window's and the main window's units hold
    // nothing to set up.
    InitPresetList();
    InitJobs(0);
    InitEncoderCore();
}

void CreateForms()
{
    MainForm = new TMainForm;
    JobForm = new TJobForm;
    InfoForm = new TInfoForm;
    // Wayland has no global positions: the compositor places a dialog over
    // its parent only when it knows it. Elsewhere the dialogs stay their own
    // windows, centred on the screen.
    if (OnWayland())
        for (QWidget* dialog : {static_cast<QWidget*>(JobForm), static_cast<QWidget*>(InfoForm)})
            dialog->setParent(MainForm, dialog->windowFlags());
}

void DestroyForms()
{
    delete InfoForm;
    InfoForm = nullptr;
    delete JobForm;
    JobForm = nullptr;
    // A failed save is reported; the rest of the step is skipped and the program ends.
    try {
        MainForm->FormDestroy();
    } catch (const std::exception& e) {
        ReportRefusedWrite(QString::fromUtf8(e.what()));
    }
    delete MainForm;
    MainForm = nullptr;
}

void ReleaseUnits()
{
    DoneEncoderCore();
    InitJobs(0);
    DonePresetList();
}

int RunProgram(const std::function<void()>& firstBatch)
{
    WatchSessionEnd();
    SetUpUnits();
    CreateForms();
    int result = 0;
    // A signal during the start-up warning ends the program before its loop.
    if (!ProgramEnding()) {
        if (!firstBatch || OnWayland())
            MainForm->show();
        if (firstBatch)
            QTimer::singleShot(0, MainForm, firstBatch);
        result = QApplication::exec();
    }
    DestroyForms();
    ReleaseUnits();
    return result;
}
