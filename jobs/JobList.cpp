#include "jobs/JobList.h"

#include "jobs/OutputPath.h"
#include "tags/GenreNames.h"
#include "tags/SourceTags.h"

#include <QFileInfo>

namespace {

QString AsciiUpper(QString s)
{
    for (QChar& c : s)
        if (c >= u'a' && c <= u'z')
            c = QChar(c.unicode() - 'a' + 'A');
    return s;
}

const struct
{
    const char16_t* ext;
    uint8_t format;
} Known[] = {{u".WAV", FormatWave},      {u".MP1", FormatMP1},      {u".MP2", FormatMP2},
             {u".MP3", FormatMP3},       {u".OGG", FormatOgg},      {u".OGA", FormatOgg},
             {u".PCM", FormatRaw},       {u".RAW", FormatRaw},      {u".FLAC", FormatFLAC},
             {u".AIF", FormatAIFF},      {u".AIFF", FormatAIFF},    {u".AIFC", FormatAIFF},
             {u".OPUS", FormatOpus},     {u".AU", FormatAU},        {u".SND", FormatAU},
             {u".W64", FormatW64},       {u".CAF", FormatCAF},      {u".M4A", FormatMP4},
             {u".M4B", FormatMP4},       {u".MP4", FormatMP4},      {u".MOV", FormatMP4},
             {u".AAC", FormatAAC},       {u".WMA", FormatASF},      {u".ASF", FormatASF},
             {u".APE", FormatAPE},       {u".WV", FormatWavPack},   {u".MPC", FormatMusepack},
             {u".TTA", FormatTTA},       {u".MKA", FormatMatroska}, {u".MKV", FormatMatroska},
             {u".WEBM", FormatMatroska}, {u".AC3", FormatAC3},      {u".EAC3", FormatAC3},
             {u".DSF", FormatDSD},       {u".DFF", FormatDSD},      {u".DTS", FormatDTS}};

} // namespace

QStringList KnownExtensions()
{
    QStringList list;
    for (const auto& k : Known)
        list << QString::fromUtf16(k.ext).toLower();
    return list;
}

int FormatOfName(const QString& name, int* dotPos)
{
    if (name.isEmpty())
        return -1;
    int p = name.size() - 1;
    while (p > 0 && name.at(p) != u'.' && !IsPathSeparator(name.at(p)))
        --p;
    if (name.at(p) != u'.')
        return -1;

    // The dot and at most four more: with four-letter extensions in the table,
    // a cut ".flacc" would otherwise pass for ".flac".
    if (name.size() - p > 5)
        return -1;
    const QString ext = AsciiUpper(name.mid(p));
    for (const auto& k : Known) {
        if (ext == QStringView(k.ext)) {
            if (dotPos)
                *dotPos = p;
            return k.format;
        }
    }
    return -1;
}

void InitJobs(int32_t n)
{
    Jobs.assign(n > 0 ? size_t(n) : 0, TJob());
    JobCount = 0;
}

TJobSkip JobSkipOf(const QString& name)
{
    const QFileInfo info(name);
    if (info.isDir())
        return TJobSkip::Folder;
    if (!info.isFile())
        return TJobSkip::Missing;
    return FormatOfName(name) < 0 ? TJobSkip::Format : TJobSkip::None;
}

bool MakeJob(const QString& name, const QString& base, const QString& outputFolder, TJob& job)
{
    if (JobSkipOf(name) != TJobSkip::None)
        return false;
    job = TJob();
    job.InFile = name;
    job.OutFile = OutputPathOf(name, base, outputFolder);
    job.Format = uint8_t(FormatOfName(name));
    job.DoIt = true;
    // The pictures are read again after the run, for the tag.
    ApplySourceTags(job, ReadSourceTags(name, job.Format));
    return true;
}

void AddJob(const QString& name, const QString& base)
{
    TJob job;
    if (!MakeJob(name, base, OutputFolder, job))
        return;

    // The caller sized the list; grow it anyway rather than write past its end.
    if (size_t(JobCount) < Jobs.size())
        Jobs[size_t(JobCount)] = job;
    else
        Jobs.push_back(job);
    ++JobCount;
}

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

void TrimJobs()
{
    Jobs.resize(size_t(JobCount));
}
