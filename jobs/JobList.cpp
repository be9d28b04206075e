#include "jobs/JobList.h"

#include <QFileInfo>

std::vector<TJob> Jobs;
int32_t JobCount = 0;

namespace {

QString AsciiUpper(QString s)
{
    for (QChar& c : s)
        if (c >= u'a' && c <= u'z')
            c = QChar(c.unicode() - 'a' + 'A');
    return s;
}

} // namespace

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

int FormatOfName(const QString& name, int* dotPos)
{
    if (name.isEmpty())
        return -1;
    int p = name.size() - 1;
    while (p > 0 && name.at(p) != u'.' && !IsPathSeparator(name.at(p)))
        --p;
    if (name.at(p) != u'.')
        return -1;

    static const struct
    {
        const char16_t* ext;
        uint8_t format;
    } known[] = {{u".WAV", FormatWave}, {u".MP1", FormatMP1}, {u".MP2", FormatMP2},
                 {u".MP3", FormatMP3},  {u".OGG", FormatOgg}, {u".PCM", FormatRaw},
                 {u".RAW", FormatRaw}};
    const QString ext = AsciiUpper(name.mid(p, 5));
    for (const auto& k : known) {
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

void AddJob(const QString& name)
{
    if (!QFileInfo(name).isFile())
        return; // missing, or a directory
    int dot = 0;
    const int format = FormatOfName(name, &dot);
    if (format < 0)
        return;

    TJob job;
    job.InFile = name;
    job.OutFile = name.left(dot + 1) + QLatin1String(format == FormatMP3 ? "recoded.mp3" : "mp3");
    job.Format = uint8_t(format);
    job.DoIt = true;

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
