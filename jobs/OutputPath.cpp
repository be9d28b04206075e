#include "jobs/OutputPath.h"

#include "jobs/FolderScan.h"
#include "jobs/JobList.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>

QString OutputFolder;

namespace {

QString Clean(const QString& path)
{
    return QDir::cleanPath(QDir::fromNativeSeparators(path));
}

QString Native(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

bool SameFolder(const QString& a, const QString& b)
{
#ifdef Q_OS_WIN
    return Clean(a).compare(Clean(b), Qt::CaseInsensitive) == 0;
#else
    return Clean(a) == Clean(b);
#endif
}

// How two outputs are told apart: letter case aside, as on the file systems
// of Windows, of memory cards and of players.
QString OutputKey(const QString& path)
{
    return Clean(path).toCaseFolded();
}

} // namespace

QString OutputPathOf(const QString& inFile, const QString& base, const QString& outputFolder)
{
    int dot = 0;
    const int format = FormatOfName(inFile, &dot);
    if (format < 0)
        return QString();
    const QString sourceFolder = QFileInfo(inFile).path();
    if (outputFolder.isEmpty() || SameFolder(outputFolder, sourceFolder))
        return inFile.left(dot + 1) + QLatin1String(format == FormatMP3 ? "recoded.mp3" : "mp3");

    // The name without its extension, and the folders below base.
    const QString name = FileNameOf(inFile.left(dot)) + QLatin1String(".mp3");
    QString below;
    if (!base.isEmpty()) {
        const QString folder = QDir(Clean(base)).relativeFilePath(Clean(sourceFolder));
        if (folder != QLatin1String(".") && !folder.startsWith(QLatin1String("..")))
            below = folder + u'/';
    }
    return Native(Clean(outputFolder) + u'/' + below + name);
}

void MakeOutputsUnique(std::vector<TJob>& jobs)
{
    QSet<QString> taken;
    QHash<QString, int> first; // the job that keeps each name
    for (size_t i = 0; i < jobs.size(); ++i) {
        const QString key = OutputKey(jobs[i].OutFile);
        taken.insert(key);
        if (!first.contains(key))
            first.insert(key, int(i));
    }
    for (size_t i = 0; i < jobs.size(); ++i) {
        QString& out = jobs[i].OutFile;
        if (out.isEmpty() || first.value(OutputKey(out)) == int(i))
            continue;
        // "Lied.mp3" -> "Lied (2).mp3"; a name without a dot gets the number at its end.
        const int slash = int(std::max(out.lastIndexOf(u'/'), out.lastIndexOf(u'\\')));
        int dot = int(out.lastIndexOf(u'.'));
        if (dot <= slash)
            dot = int(out.size());
        for (int n = 2;; ++n) {
            const QString candidate = out.left(dot) + QStringLiteral(" (%1)").arg(n) + out.mid(dot);
            const QString key = OutputKey(candidate);
            if (!taken.contains(key)) {
                taken.insert(key);
                out = candidate;
                break;
            }
        }
    }
}

QString ExistingFolderOf(const QString& path)
{
    QString folder = QFileInfo(path).absolutePath();
    while (!QFileInfo(folder).isDir()) {
        const QString up = QFileInfo(folder).absolutePath();
        if (up == folder)
            return QDir::currentPath();
        folder = up;
    }
    return Native(folder);
}

QString FolderCoverOf(const QString& sourceFolder)
{
    static const QRegularExpression cover(
        QStringLiteral("^(cover|folder|front|albumart.*large)\\.(jpe?g|png)$"),
        QRegularExpression::CaseInsensitiveOption);
    QStringList names;
    const QDir dir(sourceFolder);
    for (const QString& name : dir.entryList(QDir::Files | QDir::Readable, QDir::NoSort))
        if (cover.match(name).hasMatch())
            names << name;
    if (names.isEmpty())
        return QString();
    std::sort(names.begin(), names.end(),
              [](const QString& a, const QString& b) { return NaturalCompare(a, b) < 0; });
    return Native(dir.filePath(names.first()));
}

QStringList CopyFolderCovers(const std::vector<TJob>& jobs, const std::vector<bool>& done)
{
    QStringList copied;
    QSet<QString> outputFolders, sourceFolders;
    for (size_t i = 0; i < jobs.size() && i < done.size(); ++i) {
        if (!done[i])
            continue;
        const QString source = QFileInfo(jobs[i].InFile).absolutePath();
        const QString output = QFileInfo(jobs[i].OutFile).absolutePath();
        if (SameFolder(source, output) || outputFolders.contains(OutputKey(output)))
            continue;
        // Each source folder is looked at once.
        if (sourceFolders.contains(OutputKey(source)))
            continue;
        sourceFolders.insert(OutputKey(source));
        const QString picture = FolderCoverOf(source);
        if (picture.isEmpty())
            continue;
        outputFolders.insert(OutputKey(output));
        const QString target = Native(output + u'/' + QFileInfo(picture).fileName());
        if (!QFileInfo::exists(target) && QFile::copy(picture, target))
            copied << target;
    }
    return copied;
}
