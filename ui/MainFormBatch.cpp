// The main window's part in the batch: taking dropped files, running them.
#include "ui/MainForm.h"

#include "desktop/WindowPlacement.h"
#include "jobs/BatchRun.h"
#include "jobs/FileDrop.h"
#include "ui/MessageBoxes.h"
#include "ui/SessionEnd.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QDropEvent>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTimer>

void TMainForm::FormShow()
{
    setAcceptDrops(true);
}

void TMainForm::FormHide()
{
    setAcceptDrops(false);
}

void TMainForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    FormShow();
}

void TMainForm::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    FormHide();
}

void TMainForm::dragEnterEvent(QDragEnterEvent* event)
{
    AcceptFileDrag(event);
}

void TMainForm::dragMoveEvent(QDragMoveEvent* event)
{
    AcceptFileDrag(event);
}

void TMainForm::dropEvent(QDropEvent* event)
{
    if (!AcceptFileDrag(event))
        return;
    QStringList unreadable;
    const QStringList paths = LocalFilePaths(event->mimeData(), &unreadable);
    TakeFiles(paths, unreadable);
}

void TMainForm::TakeFiles(const QStringList& paths, const QStringList& unreadable)
{
    BuildJobList(paths);
    // The batch starts once the drop is complete, after the one message
    // about names that cannot be read, if any.
    QMetaObject::invokeMethod(
        this,
        [this, unreadable] {
            if (!unreadable.isEmpty())
                ShowMessage(this, UnreadableNamesText(unreadable), QMessageBox::Warning);
            RunJobs();
        },
        Qt::QueuedConnection);
}

void TMainForm::OpenFiles()
{
    TOpenDialog dialog(this);
    dialog.setDirectory(OpenDialogFolder(openFolder_));
    if (dialog.exec() != QDialog::Accepted)
        return;
    // The files' folder: the system's dialog does not say where it ended.
    if (!dialog.selectedFiles().isEmpty())
        openFolder_ = QFileInfo(dialog.selectedFiles().first()).absolutePath();
    QStringList paths;
    for (const QString& file : dialog.selectedFiles())
        paths << QDir::toNativeSeparators(file);
    TakeFiles(paths);
}

void TMainForm::RunJobs()
{
    TBatchWindow window;
    window.Window = this;
    window.ReadSettings = [this] { return ReadSettingsFromControls(); };
    window.QueryTags = SID3->isChecked();
    window.QueryFirst = SImmed->isChecked();
    // Where the window stays mapped for the batch, it takes no drops all the same.
    window.Hide = [this] {
        HideKeepingPlace(this);
        FormHide();
    };
    window.Show = [this] {
        ShowInPlace(this);
        FormShow();
    };
    batchRunning_ = true;
    const auto ended = qScopeGuard([this] { batchRunning_ = false; });
    ::RunJobs(window);
    // A batch from the command line comes before the window's first showing;
    // it shows even where the batch did nothing (no encoder).
    if (!isVisible() && !ProgramEnding())
        window.Show();
}

void TMainForm::closeEvent(QCloseEvent* event)
{
    // Where the window stays up during a batch, its close box ends the
    // program as a logout does: the run is stopped first.
    if (batchRunning_) {
        event->ignore();
        QTimer::singleShot(0, this, &EndProgram);
        return;
    }
    QWidget::closeEvent(event);
}
