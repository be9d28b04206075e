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

// Whether cleanPath would leave the path as it is: no empty, "." or ".."
// part but for the root's, no separator at its end. Most outputs are so,
// and a long list need not pay for cleaning each.
bool LooksClean(QStringView path)
{
    qsizetype start = 0;
    for (qsizetype i = 0; i <= path.size(); ++i) {
        if (i < path.size() && !IsPathSeparator(path[i]))
            continue;
        const QStringView part = path.mid(start, i - start);
        if ((part.isEmpty() && (start > 0 || path.size() == 0)) || part == u"." || part == u"..")
            return false;
        start = i + 1;
    }
    return true;
}

// How two outputs are told apart: letter case aside, as on the file systems
// of Windows, of memory cards and of players.
QString OutputKey(const QString& path)
{
    if (!LooksClean(path))
        return Clean(path).toCaseFolded();
    // Plain ASCII folds as its lower case, without the Unicode tables.
    QString key = path;
    for (QChar& c : key) {
        const char16_t u = c.unicode();
        if (u >= 0x80)
            return QDir::fromNativeSeparators(path).toCaseFolded();
        if (u >= u'A' && u <= u'Z')
            c = QChar(u - u'A' + u'a');
#ifdef Q_OS_WIN
        else if (u == u'\\')
            c = u'/'; // as fromNativeSeparators
#endif
    }
    return key;
}

} // namespace

QString OutputPathOf(const QString& inFile, const QString& base, const QString& outputFolder)
{
    return TOutputNames(outputFolder).Of(inFile, base);
}

QString TOutputNames::Of(const QString& inFile, const QString& base)
{
    int dot = 0;
    const int format = FormatOfName(inFile, &dot);
    if (format < 0)
        return QString();
    qsizetype cut = inFile.size() - 1;
    while (cut >= 0 && !IsPathSeparator(inFile.at(cut)))
        --cut;
    // A name without a separator ("C:Lied.wav") is worked out on its own.
    const QStringView folderPart = QStringView(inFile).left(cut + 1);
    if (!m_known || cut < 0 || folderPart != m_sourceFolder || base != m_base) {
        m_known = cut >= 0;
        m_sourceFolder = folderPart.toString();
        m_base = base;
        const QString sourceFolder = QFileInfo(inFile).path();
        m_beside = m_outputFolder.isEmpty() || SameFolder(m_outputFolder, sourceFolder);
        if (!m_beside) {
            // The folders below base.
            QString below;
            if (!base.isEmpty()) {
                const QString folder = QDir(Clean(base)).relativeFilePath(Clean(sourceFolder));
                if (folder != QLatin1String(".") && !folder.startsWith(QLatin1String("..")))
                    below = folder + u'/';
            }
            m_target = Native(Clean(m_outputFolder) + u'/' + below);
        }
    }
    // Made in one piece: a long list makes many.
    QString out;
    if (m_beside) {
        const QLatin1String ext(format == FormatMP3 ? "recoded.mp3" : "mp3");
        out.reserve(dot + 1 + ext.size());
        out.append(QStringView(inFile).left(dot + 1)).append(ext);
    } else {
        // The name without its extension.
        const QStringView name = QStringView(inFile).mid(cut + 1, dot - cut - 1);
        out.reserve(m_target.size() + name.size() + 4);
        out.append(m_target).append(name).append(QLatin1String(".mp3"));
    }
    return out;
}

void MakeOutputsUnique(std::vector<TJob>& jobs)
{
    // Every output's key once; the first job with a key keeps its name.
    QHash<QString, int> taken;
    taken.reserve(qsizetype(jobs.size()));
    std::vector<size_t> renamed;
    for (size_t i = 0; i < jobs.size(); ++i) {
        const QString key = OutputKey(jobs[i].OutFile);
        if (taken.contains(key)) {
            if (!jobs[i].OutFile.isEmpty())
                renamed.push_back(i);
        } else {
            taken.insert(key, int(i));
        }
    }
    for (size_t i : renamed) {
        QString& out = jobs[i].OutFile;
        // "Lied.mp3" -> "Lied (2).mp3"; a name without a dot gets the number at its end.
        const int slash = int(std::max(out.lastIndexOf(u'/'), out.lastIndexOf(u'\\')));
        int dot = int(out.lastIndexOf(u'.'));
        if (dot <= slash)
            dot = int(out.size());
        for (int n = 2;; ++n) {
            const QString candidate = out.left(dot) + QStringLiteral(" (%1)").arg(n) + out.mid(dot);
            const QString key = OutputKey(candidate);
            if (!taken.contains(key)) {
                taken.insert(key, int(i));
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
