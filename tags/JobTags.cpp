#include "tags/JobTags.h"

#include "core/Job.h"
#include "tags/GenreNames.h"
#include "tags/SourceTags.h"

void ApplySourceTags(TJob& job, const TSourceTags& tags)
{
    if (tags.Empty())
        return;
    job.AddTag = true;
    job.Title = tags.Title;
    job.Artist = tags.Artist;
    job.Album = tags.Album;
    job.Year = tags.Year;
    job.Comment = tags.Comment;
    const int genre = tags.Genre.isEmpty() ? -1 : GenreOfName(tags.Genre);
    job.Genre = genre >= 0 ? uint8_t(genre) : NoGenre;
    job.GenreName = genre >= 0 ? QString() : tags.Genre;
    // ID3v1.1 holds a byte: a larger number goes without.
    job.Track = tags.Track <= 255 ? uint8_t(tags.Track) : 0;
    job.TrackCount = job.Track > 0 ? tags.TrackCount : 0;
    job.Disc = tags.Disc;
    job.DiscCount = tags.Disc > 0 ? tags.DiscCount : 0;
    job.AlbumArtist = tags.AlbumArtist;
    job.Composer = tags.Composer;
    job.HasCover = tags.HasPicture && tags.PictureTaken;
    job.CoverRefused = tags.HasPicture && !tags.PictureTaken;
    job.SourceId3v2 = tags.Id3v2;
}

void TakeSourceTags(TJob& job)
{
    if (!job.SourceTagsPending)
        return;
    job.SourceTagsPending = false;
    // The pictures are read again after the run, for the tag.
    ApplySourceTags(job, ReadSourceTags(job.InFile, job.Format));
}
