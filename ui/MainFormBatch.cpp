// The main window's part in the batch: taking dropped files, running them.
#include "ui/MainForm.h"

#include "core/WindowPlacement.h"
#include "jobs/BatchRun.h"
#include "jobs/FileDrop.h"
#include "ui/MessageBoxes.h"

#include <QCheckBox>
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
    // The batch starts once the drop is complete, after the one message
    // about names that cannot be read, if any.
    QStringList unreadable;
    if (!TakeFileDrop(event, &unreadable))
        return;
    QMetaObject::invokeMethod(
        this,
        [this, unreadable] {
            if (!unreadable.isEmpty())
                ShowMessage(this, UnreadableNamesText(unreadable), QMessageBox::Warning);
            RunJobs();
        },
        Qt::QueuedConnection);
}

void TMainForm::RunJobs()
{
    TBatchWindow window;
    window.Window = this;
    window.ReadSettings = [this] { return ReadSettingsFromControls(); };
    window.QueryTags = SID3->isChecked();
    window.QueryFirst = SImmed->isChecked();
    window.Hide = [this] { HideKeepingPlace(this); };
    window.Show = [this] { ShowInPlace(this); };
    ::RunJobs(window);
}
