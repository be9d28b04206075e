#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <memory>

class QTemporaryFile;
struct TJob;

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
    bool HasPicture = false;   // front cover, else the first picture
    bool PictureTaken = false; // the encoder takes it (EncoderTakesPicture)
    QByteArray Picture;        // its bytes, when asked for
    bool Id3v2 = false;        // an MPEG file with an ID3v2 tag
    bool Compilation = false;  // part of a compilation (MP4 cpil, COMPILATION)

    bool Empty() const;
};

// The tags of the file, by its format code (TJob::Format). A file without
// tags, or one TagLib cannot open, gives empty tags.
TSourceTags ReadSourceTags(const QString& path, uint8_t format, bool withPicture = false);

// Whether the encoder takes this picture for its cover: JPEG, PNG or GIF,
// not empty, and small enough for an ID3v2 tag.
bool EncoderTakesPicture(const QByteArray& picture);

// The cover of a job's source written to a temporary file of its own for
// one run, or none when the job carries no cover. The file goes with the
// object.
std::unique_ptr<QTemporaryFile> MakeCoverFile(const TJob& job);
