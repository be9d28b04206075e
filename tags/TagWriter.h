#pragma once

#include "tags/SourceTags.h"

#include <QString>
#include <optional>

struct TJob;

// What the MP3's ID3v2 tag is to hold: the source's fields and pictures with
// the job's own fields over them.
struct TTagContent
{
    TTagFields Fields;                    // by TagLib's property names, values whole
    TTagFields JobFields;                 // those the job set itself (no values: removed)
    std::vector<TSourcePicture> Pictures; // front cover first
    // An MPEG source whose ID3v2 frames are carried over.
    QString Mp3Source;
};

// The source's fields as the MP3 takes them: track and disc counts folded
// into "n/c", a description standing in for a missing comment, and what
// describes the source's own stream (its length, its encoder) left out.
TTagFields Mp3Fields(const TTagFields& source);

// The job's fields that differ from what its source says (the job dialog,
// album mode, track auto-advance); those are what the job gives the tag.
TTagFields JobOwnFields(const TJob& job, const TSourceTags& source);

// The tag for a job: its source read once more with every field and
// picture (or its folder's cover when it has none), the job's fields over
// them. A job without a tag gives an empty content.
TTagContent TagContentOf(const TJob& job);
TTagContent TagContentOf(const TJob& job, const TSourceTags& source);

// The front cover a player takes from the source's folder: cover.*,
// folder.*, front.*, AlbumArt*Large.*, in that order, any case, JPEG or PNG.
std::optional<TSourcePicture> FolderCover(const QString& sourcePath);

// Whether the content needs the ID3v2 tag: anything the encoder's ID3v1 tag
// does not hold whole.
bool NeedsId3v2(const TTagContent& content);

// Frames of an MPEG source that describe its old stream and stay behind:
// its length, its encoder's own frames, seek and sync tables.
bool StaleSourceFrame(const QByteArray& frameId, const QString& description = QString());

// Writes the content as the MP3's one ID3v2.3 tag (replacing any the encoder
// wrote), leaving its ID3v1 tag as it is. Empty on success, else why not.
QString WriteId3v2Tag(const QString& mp3Path, const TTagContent& content);
