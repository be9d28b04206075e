#include "core/Job.h"

#include <iterator>

std::vector<TJob> Jobs;
int32_t JobCount = 0;

bool IsPathSeparator(QChar c)
{
#ifdef Q_OS_WIN
    return c == u'\\' || c == u'/';
#else
    return c == u'/';
#endif
}

QString FileNameOf(const QString& path)
{
    int p = path.size();
    while (p > 0 && !IsPathSeparator(path.at(p - 1)))
        --p;
    return path.mid(p);
}

QString FormatName(int format)
{
    static const char* const names[] = {"Windows Wave",
                                        "MPEG Audio Layer I",
                                        "MPEG Audio Layer II",
                                        "MPEG Audio Layer III",
                                        "Ogg Vorbis",
                                        "Raw PCM",
                                        "FLAC",
                                        "AIFF",
                                        "Ogg Opus",
                                        "Sun/NeXT Audio",
                                        "Sony Wave64",
                                        "Apple CAF",
                                        "MPEG-4 Audio",
                                        "AAC",
                                        "Windows Media Audio",
                                        "Monkey's Audio",
                                        "WavPack",
                                        "Musepack",
                                        "True Audio",
                                        "Matroska/WebM",
                                        "Dolby Digital (AC-3)",
                                        "DSD",
                                        "DTS"};
    if (format < 0 || format >= int(std::size(names)))
        return QString();
    return QString::fromLatin1(names[format]);
}

bool EncoderReadsFormat(int format)
{
    return format == FormatWave || format == FormatMP1 || format == FormatMP2 ||
           format == FormatMP3 || format == FormatRaw;
}
