#pragma once

#include "core/Job.h"

#include <QString>
#include <QStringList>
#include <vector>

// Where a job's MP3 goes. One rule for the job list, the job dialog and the
// question before overwriting.

// The general option "Ausgabeordner": empty, the default, puts each MP3
// beside its source.
extern QString OutputFolder;

// The MP3's path for a source: beside it ("Lied.wav" gives "Lied.mp3", an
// MP3 source "Lied.recoded.mp3") when outputFolder is empty or is the
// source's own folder; otherwise in outputFolder, keeping the source's path
// below base when base is given (the folder above a dropped folder), the
// file name alone when not, and named "Lied.mp3" for any source. Empty when
// the name has no extension that becomes a job.
QString OutputPathOf(const QString& inFile, const QString& base, const QString& outputFolder);

// OutputPathOf for many sources into one output folder: the target folder
// of each source folder is worked out once, for a run of its files.
class TOutputNames
{
public:
    explicit TOutputNames(const QString& outputFolder) : m_outputFolder(outputFolder) {}
    QString Of(const QString& inFile, const QString& base);

private:
    QString m_outputFolder;
    // The last source folder met (its path up to the last separator) and
    // its base, and what they gave: beside the source, or into m_target.
    QString m_sourceFolder;
    QString m_base;
    bool m_known = false;
    bool m_beside = true;
    QString m_target;
};

// Two jobs that would write one file never do: the first in list order
// keeps the name, each further one gets the first free name of
// "Lied (2).mp3", "Lied (3).mp3", ..., free meaning no other job's output,
// letter case aside. Files already there are left to the question before
// overwriting.
void MakeOutputsUnique(std::vector<TJob>& jobs);

// The nearest folder of a path that exists: where a chooser for the output
// opens while the folders the run will make are not there yet.
QString ExistingFolderOf(const QString& path);

// The cover pictures a player looks for in a source's folder: cover.*,
// folder.*, front.*, AlbumArt*Large.* (letter case aside), JPEG or PNG; the
// first in natural order of the folder's names, or empty.
QString FolderCoverOf(const QString& sourceFolder);

// For each output folder other than its sources' own: the cover of the
// first source folder that has one, copied under its own name unless a file
// of that name is there already. Only the folders of jobs in done are
// looked at; returns the pictures copied.
QStringList CopyFolderCovers(const std::vector<TJob>& jobs, const std::vector<bool>& done);
