#pragma once

#include <QString>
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

// The job list of one drop: built by the job list (jobs/), run by the
// encoder (core/).
extern std::vector<TJob> Jobs;
extern int32_t JobCount;

// The format's name (the job dialog's JFormat); empty for an unknown code.
QString FormatName(int format);

// A path's separators: '/', and on Windows '\\' as well.
bool IsPathSeparator(QChar c);
// The part of a path after its last separator (the whole path without one).
QString FileNameOf(const QString& path);
