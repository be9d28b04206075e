#include "core/Job.h"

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
