#include "jobs/JobList.h"

#include <QFileInfo>

namespace {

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
    // a cut ".flacc" would otherwise pass for ".flac". Only a-z change case.
    const qsizetype length = name.size() - p;
    if (length > 5)
        return -1;
    char16_t ext[5];
    for (qsizetype i = 0; i < length; ++i) {
        const char16_t c = name.at(p + i).unicode();
        ext[i] = c >= u'a' && c <= u'z' ? char16_t(c - u'a' + u'A') : c;
    }
    const QStringView upper(ext, length);
    for (const auto& k : Known) {
        if (upper == QStringView(k.ext)) {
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
    TOutputNames outputs(outputFolder);
    return MakeJob(name, base, outputs, job);
}

bool MakeJob(const QString& name, const QString& base, TOutputNames& outputs, TJob& job,
             bool knownFile)
{
    if (!knownFile && JobSkipOf(name) != TJobSkip::None)
        return false;
    job = TJob();
    job.InFile = name;
    job.OutFile = outputs.Of(name, base);
    job.Format = uint8_t(FormatOfName(name));
    job.DoIt = true;
    // The tags wait for the job's dialog or its run: a drop of thousands
    // is not held up by opening each file.
    job.SourceTagsPending = true;
    return true;
}

void AddJob(const QString& name, const QString& base)
{
    TJob job;
    if (!MakeJob(name, base, OutputFolder, job))
        return;
    TakeSourceTags(job);

    // The caller sized the list; grow it anyway rather than write past its end.
    if (size_t(JobCount) < Jobs.size())
        Jobs[size_t(JobCount)] = job;
    else
        Jobs.push_back(job);
    ++JobCount;
}

void TrimJobs()
{
    Jobs.resize(size_t(JobCount));
}
