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
                                        "Apple CAF"};
    if (format < 0 || format >= int(std::size(names)))
        return QString();
    return QString::fromLatin1(names[format]);
}
