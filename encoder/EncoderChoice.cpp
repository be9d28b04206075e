#include "encoder/EncoderChoice.h"

#include <QFile>
#include <cstdio>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#include <unistd.h>
#endif

QString EncoderDistrust(const QString& path)
{
#ifdef Q_OS_WIN
    Q_UNUSED(path);
    return QString();
#else
    const QByteArray name = QFile::encodeName(path);
    struct stat link = {};
    struct stat target = {};
    if (::lstat(name.constData(), &link) != 0 || ::stat(name.constData(), &target) != 0)
        return QStringLiteral("nicht lesbar");
    if (!S_ISREG(target.st_mode))
        return QStringLiteral("keine gewöhnliche Datei");
    if (!(target.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)))
        return QStringLiteral("nicht ausführbar");
    // A link counts as what it leads to, and as its own owner's.
    const uid_t user = ::geteuid();
    for (const struct stat* s : {&link, &target})
        if (s->st_uid != user && s->st_uid != 0)
            return QStringLiteral("gehört einem anderen Benutzer");
    if (target.st_mode & (S_IWGRP | S_IWOTH))
        return QStringLiteral("auch für andere beschreibbar");
    return QString();
#endif
}

QString EncoderChoiceLine(const QString& candidate, const QString& distrust, const QString& chosen)
{
    if (distrust.isEmpty())
        return QStringLiteral("Ferlo: Encoder aus dem Arbeitsordner: %1").arg(candidate);
    const QString instead = chosen.isEmpty() ? QStringLiteral("kein anderer Encoder gefunden")
                                             : QStringLiteral("Encoder: %1").arg(chosen);
    return QStringLiteral("Ferlo: %1 wird nicht ausgeführt (%2); %3")
        .arg(candidate, distrust, instead);
}

void ReportEncoderChoice(const QString& candidate, const QString& distrust, const QString& chosen)
{
    const QByteArray line = (EncoderChoiceLine(candidate, distrust, chosen) + u'\n').toLocal8Bit();
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    std::fflush(stderr);
}
