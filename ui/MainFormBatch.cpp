// The main window's part in the batch: taking dropped files, running them.
#include "ui/MainForm.h"

#include "desktop/WindowPlacement.h"
#ifndef Q_OS_WIN
#include "encoder/EarlyRun.h"
#endif
#include "jobs/BatchRun.h"
#include "jobs/FileDrop.h"
#include "jobs/JobList.h"
#include "ui/DropReader.h"
#include "ui/MessageBoxes.h"
#include "ui/SessionEnd.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QDropEvent>
#include <QFileInfo>
#include <QLabel>
#include <QScopeGuard>
#include <QTimer>

#include <utility>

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
    if (DropBeingRead() || !AcceptFileDrag(event))
        return;
    QStringList unreadable;
    const QStringList paths = LocalFilePaths(event->mimeData(), &unreadable);
    TakeFiles(paths, unreadable);
}

void TMainForm::TakeFiles(const QStringList& paths, const QStringList& unreadable)
{
    ReadDrop(paths, [this, unreadable](const TDropScan& scan) {
        // The batch starts once the drop is complete, after the one message
        // about names that cannot be read, if any.
        const QStringList names = unreadable + scan.Unspellable;
        QMetaObject::invokeMethod(
            this,
            [this, names, folders = scan.Unreadable] {
                if (!names.isEmpty())
                    ShowMessage(this, UnreadableNamesText(names), QMessageBox::Warning);
                unreadFolders_ = folders;
                RunJobs();
            },
            Qt::QueuedConnection);
    });
}

void TMainForm::ReadDrop(const QStringList& paths,
                         const std::function<void(const TDropScan&)>& then)
{
    if (!HasFolderToRead(paths, IncludeFolders)) {
        const TDropScan scan = ExpandDrop(paths, false);
        BuildJobList(scan.Files);
        then(scan);
        return;
    }
    if (!dropReader_)
        dropReader_ = new TDropReader(this);
    ShowReading(true);
    InitJobs(0);
    dropReader_->Start(paths, true, [this, then](TDropRead& read) {
        SetJobList(std::move(read.Jobs));
        ShowReading(false);
        then(read.Scan);
    });
}

bool TMainForm::DropBeingRead() const
{
    return dropReader_ && dropReader_->Reading();
}

void TMainForm::ShowReading(bool reading)
{
    // Over the controls, in the middle: the window says what it does while
    // it takes no other drop.
    if (!readingLabel_) {
        readingLabel_ = new QLabel(QStringLiteral("Ordner werden gelesen …"), this);
        readingLabel_->setObjectName(QStringLiteral("LReading"));
        readingLabel_->setAccessibleName(readingLabel_->text());
        readingLabel_->setFrameShape(QFrame::Box);
        readingLabel_->setAlignment(Qt::AlignCenter);
        readingLabel_->setAutoFillBackground(true);
        readingLabel_->setMargin(12);
    }
    if (reading) {
        readingLabel_->adjustSize();
        readingLabel_->move((width() - readingLabel_->width()) / 2,
                            (height() - readingLabel_->height()) / 2);
        readingLabel_->raise();
        readingLabel_->show();
        setCursor(Qt::BusyCursor);
        setAcceptDrops(false);
    } else {
        readingLabel_->hide();
        unsetCursor();
        if (isVisible())
            setAcceptDrops(true);
    }
}

void TMainForm::OpenFiles()
{
    if (DropBeingRead())
        return;
    TOpenDialog dialog(this);
    dialog.setDirectory(OpenDialogFolder(openFolder_));
    if (dialog.exec() != QDialog::Accepted)
        return;
    const QStringList chosen = dialog.Chosen();
    // Where the user was: the system's dialog does not say where it ended.
    if (!chosen.isEmpty())
        openFolder_ = QFileInfo(chosen.first()).absolutePath();
    TakeFiles(chosen);
}

void TMainForm::RunJobs()
{
    TBatchWindow window;
    window.Window = this;
    window.ReadSettings = [this] { return ReadSettingsFromControls(); };
    window.QueryTags = SID3->isChecked();
    window.QueryFirst = SImmed->isChecked();
    window.UnreadFolders = std::exchange(unreadFolders_, {});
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
#ifndef Q_OS_WIN
    // A first run started before the window that its batch did not take.
    DiscardEarlyRun();
#endif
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
