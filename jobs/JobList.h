#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

// Input formats (TJob::Format).
enum : uint8_t
{
    FormatWave = 0,
    FormatMP1 = 1,
    FormatMP2 = 2,
    FormatMP3 = 3,
    FormatOgg = 4,
    FormatRaw = 5,
    // Read by the encoder itself (libsndfile), with no input option.
    FormatFLAC = 6,
    FormatAIFF = 7,
    FormatOpus = 8,
    FormatAU = 9,
    FormatW64 = 10,
    FormatCAF = 11
};

constexpr int ID3TextCapacity = 31; // title, artist, album, comment
constexpr int ID3YearCapacity = 5;

// One input file to be encoded into one MP3 file. Paths are kept whole; the
// ID3 texts keep their capacities (see CutText).
struct TJob
{
    QString InFile;
    QString OutFile;
    uint8_t Format = FormatWave;
    bool DoIt = false;
    bool AddTag = false;
    QString Title;
    QString Artist;
    QString Album;
    QString Year;
    uint8_t Genre = 0;
    uint8_t Track = 0; // 0 = no track number
    QString Comment;
};

// The job list of one drop.
extern std::vector<TJob> Jobs;
extern int32_t JobCount;

void InitJobs(int32_t n);
// Appends a job when the name qualifies (JobSkipOf gives None).
void AddJob(const QString& name);
void TrimJobs();

// Format code of a file name's extension, or -1; dotPos receives the index of the
// dot (0-based). Only the last path component is looked at, and only the dot
// with up to four characters after it.
int FormatOfName(const QString& name, int* dotPos = nullptr);

// A path's separators: '/', and on Windows '\\' as well.
bool IsPathSeparator(QChar c);
// The part of a path after its last separator (the whole path without one).
QString FileNameOf(const QString& path);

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
