#pragma once

#include <QByteArray>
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
    FormatCAF = 11,
    // Decoded by ferlo-decode (FFmpeg), like the libsndfile formats above.
    FormatMP4 = 12,
    FormatAAC = 13,
    FormatASF = 14,
    FormatAPE = 15,
    FormatWavPack = 16,
    FormatMusepack = 17,
    FormatTTA = 18,
    FormatMatroska = 19,
    FormatAC3 = 20,
    FormatDSD = 21,
    FormatDTS = 22
};
constexpr uint8_t FormatCount = FormatDTS + 1;

// The encoder reads WAVE, MPEG audio and raw PCM itself; every other format
// reaches it decoded, through a pipe.
bool EncoderReadsFormat(int format);

constexpr int ID3TextCapacity = 31; // what an ID3v1 record held; texts are now kept whole
constexpr int ID3YearCapacity = 5;
constexpr uint8_t NoGenre = 255; // ID3v1's "no genre"

// One input file to be encoded into one MP3 file. Paths and tag texts are
// kept whole: the ID3v2 tag holds what ID3v1 cannot.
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
    uint8_t Genre = 0; // index into GenreNames, or NoGenre
    uint8_t Track = 0; // 0 = no track number
    QString Comment;

    // Read from the source's own tags; 0 or empty where it has none.
    QString GenreName; // a genre not in GenreNames (Genre is NoGenre then)
    int TrackCount = 0;
    int Disc = 0;
    int DiscCount = 0;
    QString AlbumArtist;
    QString Composer;
    bool HasCover = false;     // the source holds a picture the tag takes
    bool CoverRefused = false; // it holds one too large for the tag
    bool SourceId3v2 = false;  // an MPEG source with an ID3v2 tag of its own
    // Made without opening the source: the fields above are still to be
    // read from its tags (TakeSourceTags), before its dialog or its run.
    bool SourceTagsPending = false;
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
