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

namespace {
constexpr int InfoFormDelayMs = 500;
}

void SetUpUnits()
{
    // The job dialog's, the info window's and the main window's units hold
    // nothing to set up.
    InitPresetList();
    InitJobs(0);
    InitEncoderCore();
}

namespace {

// Wayland has no global positions: the compositor places a dialog over its
// parent only when it knows it. Elsewhere the dialogs stay their own
// windows, centred on the screen.
void OverMainWindow(QWidget* dialog)
{
    if (OnWayland())
        dialog->setParent(MainForm, dialog->windowFlags());
}

void CreateMainAndJobForms()
{
    MainForm = new TMainForm;
    JobForm = new TJobForm;
    OverMainWindow(JobForm);
}

} // namespace

void CreateForms()
{
    CreateMainAndJobForms();
    CreateInfoForm();
}

void CreateInfoForm()
{
    if (InfoForm)
        return;
    InfoForm = new TInfoForm;
    OverMainWindow(InfoForm);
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
    // The info window is made once the start is over: neither the main
    // window's first showing nor the first run of a batch waits for it. F1
    // before then makes it at once.
    CreateMainAndJobForms();
    QTimer::singleShot(InfoFormDelayMs, MainForm, &CreateInfoForm);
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
