// The main window's part in the batch: taking dropped files, running them.
#include "ui/MainForm.h"

#include "jobs/BatchRun.h"
#include "jobs/FileDrop.h"

#include <QCheckBox>
#include <QDir>
#include <QDropEvent>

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
    if (AcceptFileDrag(event))
        TakeFiles(LocalFilePaths(event->mimeData()));
}

void TMainForm::TakeFiles(const QStringList& paths)
{
    BuildJobList(paths);
    // The batch starts once the drop is complete.
    QMetaObject::invokeMethod(this, &TMainForm::RunJobs, Qt::QueuedConnection);
}

void TMainForm::OpenFiles()
{
    TOpenDialog dialog(this);
    dialog.setDirectory(openFolder_.isEmpty() ? QDir::currentPath() : openFolder_);
    if (dialog.exec() != QDialog::Accepted)
        return;
    openFolder_ = dialog.directory().absolutePath();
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
    window.Hide = [this] { hide(); };
    window.Show = [this] { show(); };
    ::RunJobs(window);
}
