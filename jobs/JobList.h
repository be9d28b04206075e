#pragma once

#include "core/Job.h"
#include "jobs/OutputPath.h"
#include "tags/JobTags.h"

#include <QString>
#include <QStringList>

// The job list of one drop (Jobs, JobCount) is declared with TJob.
void InitJobs(int32_t n);
// Appends a job when the name qualifies (JobSkipOf gives None), with its
// source's tags. Its output is OutputPathOf the name; base as there (the
// folder above a dropped folder).
void AddJob(const QString& name, const QString& base = QString());
// The job AddJob appends, made on any thread with the output folder given,
// but without opening the file: its tags are left pending (TakeSourceTags).
// False when the name does not qualify.
bool MakeJob(const QString& name, const QString& base, const QString& outputFolder, TJob& job);
// The same, for many names into one output folder; a knownFile (found by a
// folder's scan) is not looked at on disk again.
bool MakeJob(const QString& name, const QString& base, TOutputNames& outputs, TJob& job,
             bool knownFile = false);
void TrimJobs();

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
