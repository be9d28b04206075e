#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <utility>
#include <vector>

struct TJob;

// One picture of a source's tags, as it stands there.
struct TSourcePicture
{
    int Type = 0; // the ID3v2 picture type: 3 front cover, 4 back cover, ...
    QString Mime;
    QString Description;
    QByteArray Data;
};

// Every field of a source's tags by TagLib's property names (TITLE,
// ARTISTSORT, MUSICBRAINZ_ALBUMID, REPLAYGAIN_TRACK_GAIN, ...), each with all
// its values, in the order TagLib lists them.
using TTagFields = std::vector<std::pair<QString, QStringList>>;

// What a source file's own tags say, read with TagLib. Empty texts and 0
// numbers where the file has no such field.
struct TSourceTags
{
    QString Title;
    QString Artist;
    QString Album;
    QString Year;  // the first four digits of the date
    QString Genre; // the genre's name
    QString Comment;
    QString AlbumArtist;
    QString Composer;
    int Track = 0;
    int TrackCount = 0;
    int Disc = 0;
    int DiscCount = 0;
    bool HasPicture = false;              // front cover, else the first picture
    bool PictureTaken = false;            // the tag takes it (TagTakesPicture)
    QByteArray Picture;                   // its bytes, when asked for
    bool Id3v2 = false;                   // an MPEG file with an ID3v2 tag
    bool Compilation = false;             // part of a compilation (MP4 cpil, COMPILATION)
    TTagFields Fields;                    // everything, from the first tag that has each field
    std::vector<TSourcePicture> Pictures; // every picture, when asked for

    bool Empty() const;
};

// The tags of the file, by its format code (TJob::Format). A file without
// tags, or one TagLib cannot open, gives empty tags.
TSourceTags ReadSourceTags(const QString& path, uint8_t format, bool withPicture = false);

// Whether the MP3's tag takes this picture: not empty, and small enough for
// an ID3v2 tag.
bool TagTakesPicture(const QByteArray& picture);
