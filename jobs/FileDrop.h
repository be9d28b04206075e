#pragma once

#include "core/Job.h"
#include "jobs/FolderScan.h"

#include <QFileDialog>
#include <QStringList>

class QDropEvent;
class QMimeData;

// The local files of a drop, as full native paths in the order given. A name
// that the system's encoding cannot spell (a Latin-1 byte under UTF-8) has
// no path that would name the file: it goes to unreadable instead, spelled
// as well as it can be shown.
QStringList LocalFilePaths(const QMimeData* mime, QStringList* unreadable = nullptr);

// The message after a drop about such files: one box lists them all.
QString UnreadableNamesText(const QStringList& names);

// A drop of files: the job list from these paths, in their order, no two
// jobs writing one file (MakeOutputsUnique).
void BuildJobList(const QStringList& paths);
void BuildJobList(const std::vector<TDropFile>& files);

// The jobs of a drop's files, as BuildJobList makes them with that output
// folder, on any thread. No file is opened: each job's tags are read when
// its dialog shows or its run starts (TakeSourceTags). stop, when given and
// set, ends the work early (the result is then incomplete).
std::vector<TJob> MakeJobs(const std::vector<TDropFile>& files, const QString& outputFolder,
                           const std::atomic_bool* stop = nullptr);

// Jobs := jobs, for a list made by MakeJobs after InitJobs.
void SetJobList(std::vector<TJob> jobs);

// Drag enter and move: accepted while local files are offered and they can be
// copied (or linked); a move is never asked for, so the source keeps its files.
bool AcceptFileDrag(QDropEvent* event);

// The name filter of the open dialog: every extension that becomes a job.
QString AudioFileFilter();

// Where Ctrl+O's file chooser opens: the folder last used, while it is
// there; before that the user's music folder, or the home folder where
// there is none. Never the working folder, which on Windows is the
// program's own.
QString OpenDialogFolder(const QString& lastUsed);

// Ctrl+O's file chooser: existing files, several at once, audio files first;
// with IncludeFolders, folders too ("Ordner übernehmen").
class TOpenDialog : public QFileDialog
{
    Q_OBJECT
public:
    explicit TOpenDialog(QWidget* parent);
    // The files chosen, or the folders taken, as full native paths.
    QStringList Chosen() const;

private:
    QStringList m_folders;
};
