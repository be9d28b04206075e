#pragma once

#include <QString>
#include <QStringList>
#include <atomic>
#include <vector>

// Folders taken in with their subfolders: which files of a dropped folder
// become jobs, and in what order. Plain functions, run off the GUI thread.

// The general option "Ordner mit Unterordnern aufnehmen": off, a dropped
// folder gives no job.
extern bool IncludeFolders;

// Natural order: runs of digits compare by their value ("2" before "10"),
// the rest without regard to case; names equal so compare by their code
// points. Negative, 0 or positive, as QString::compare.
int NaturalCompare(QStringView a, QStringView b);

// One name of a drop as it is to be offered to the job list.
struct TDropFile
{
    QString Path; // full native path
    // The folder below which the path is kept in an output folder: the
    // parent of the dropped folder it was found in; empty for a file dropped
    // by itself.
    QString Base;
    // Found in a folder: a file whose extension becomes a job, which the
    // job list need not look at again.
    bool Scanned = false;
};

struct TDropScan
{
    std::vector<TDropFile> Files;
    QStringList Unreadable;  // folders that could not be read, in the order met
    QStringList Unspellable; // files whose names the system's encoding cannot spell
    bool Stopped = false;    // the scan was asked to stop before its end
};

// The audio files of a folder and its subfolders: in natural order, the
// files of a folder before its subfolders, each subfolder in turn; only
// names with an extension that becomes a job; hidden files and folders
// passed over; a link followed when what it names has not been met yet, so
// a loop ends at once. A subfolder that cannot be read goes to Unreadable.
// stop, when given, is looked at between folders.
void ScanFolder(const QString& folder, TDropScan& into, const std::atomic_bool* stop = nullptr);

// The names of a drop in their order: a folder expanded by ScanFolder when
// includeFolders is on, any other name passed on as it is (the job list
// decides on it). outputFolder, when given, is not read: the MP3s of an
// earlier run there are no sources.
TDropScan ExpandDrop(const QStringList& names, bool includeFolders,
                     const std::atomic_bool* stop = nullptr,
                     const QString& outputFolder = QString());
