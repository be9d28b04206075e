#pragma once

#include "core/Job.h"

#include <QString>
#include <QStringList>

// The job list of one drop (Jobs, JobCount) is declared with TJob.
void InitJobs(int32_t n);
// Appends a job when the name qualifies (JobSkipOf gives None). Its output
// is OutputPathOf the name; base as there (the folder above a dropped folder).
void AddJob(const QString& name, const QString& base = QString());
// The job AddJob appends, made on any thread with the output folder given;
// false when the name does not qualify.
bool MakeJob(const QString& name, const QString& base, const QString& outputFolder, TJob& job);
void TrimJobs();

struct TSourceTags;
// The source's own tags into the job: AddTag when it has any field, a
// genre outside the list kept by name. A job without tags stays as it is.
void ApplySourceTags(TJob& job, const TSourceTags& tags);

// Format code of a file name's extension, or -1; dotPos receives the index of the
// dot (0-based). Only the last path component is looked at, and only the dot
// with up to four characters after it.
int FormatOfName(const QString& name, int* dotPos = nullptr);

// Why a name does not become a job, or None when it does.
enum class TJobSkip
{
    None,
    Missing,
    Folder,
    Format // no extension, or one outside the table
};
TJobSkip JobSkipOf(const QString& name);

// The extensions that become jobs, lower case with their dot (".wav", ".flac").
QStringList KnownExtensions();
