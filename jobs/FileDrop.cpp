#include "jobs/FileDrop.h"

#include "jobs/JobList.h"

#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QStandardPaths>
#include <QUrl>

#include <algorithm>

namespace {

// The URL carries the name's bytes; a QString path holds them only when the
// system's encoding reads them back unchanged, otherwise they have become
// U+FFFD and the path names no file. Windows names are Unicode throughout.
bool NameReadable(const QUrl& url)
{
#ifdef Q_OS_WIN
    Q_UNUSED(url);
    return true;
#else
    const QByteArray bytes =
        QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
    return QFile::encodeName(QFile::decodeName(bytes)) == bytes;
#endif
}

bool HasLocalFiles(const QMimeData* mime)
{
    if (!mime || !mime->hasUrls())
        return false;
    const QList<QUrl> urls = mime->urls();
    return std::any_of(urls.begin(), urls.end(), [](const QUrl& u) { return u.isLocalFile(); });
}

} // namespace

QStringList LocalFilePaths(const QMimeData* mime, QStringList* unreadable)
{
    QStringList paths;
    if (!mime || !mime->hasUrls())
        return paths;
    for (const QUrl& url : mime->urls()) {
        if (!url.isLocalFile())
            continue;
        const QString path = QDir::toNativeSeparators(url.toLocalFile());
        if (NameReadable(url))
            paths << path;
        else if (unreadable)
            *unreadable << path;
    }
    return paths;
}

QString UnreadableNamesText(const QStringList& names)
{
    if (names.isEmpty())
        return QString();
    QString text = names.size() == 1
                       ? QStringLiteral("Diese Datei kann nicht gelesen werden: Ihr Dateiname "
                                        "passt nicht zur Zeichenkodierung des Systems.")
                       : QStringLiteral("Diese %1 Dateien können nicht gelesen werden: Ihre "
                                        "Dateinamen passen nicht zur Zeichenkodierung des "
                                        "Systems.")
                             .arg(names.size());
    text += QLatin1String("\n");
    for (const QString& name : names)
        text += QLatin1String("\n") + name;
    return text;
}

void BuildJobList(const QStringList& paths)
{
    InitJobs(int32_t(paths.size()));
    for (const QString& path : paths)
        AddJob(path); // whole: a cut path would name another file
    TrimJobs();
}

bool AcceptFileDrag(QDropEvent* event)
{
    const Qt::DropActions possible = event->possibleActions();
    const bool files = HasLocalFiles(event->mimeData());
    if (files && (possible & Qt::CopyAction))
        event->setDropAction(Qt::CopyAction);
    else if (files && (possible & Qt::LinkAction))
        event->setDropAction(Qt::LinkAction);
    else {
        event->ignore();
        return false;
    }
    event->accept();
    return true;
}

QString AudioFileFilter()
{
    QStringList patterns;
    for (const QString& ext : KnownExtensions())
        patterns << u'*' + ext;
    return QStringLiteral("Audiodateien (%1)").arg(patterns.join(u' '));
}

QString OpenDialogFolder(const QString& lastUsed)
{
    if (!lastUsed.isEmpty() && QFileInfo(lastUsed).isDir())
        return lastUsed;
    const QString music = QStandardPaths::writableLocation(QStandardPaths::MusicLocation);
    if (!music.isEmpty() && QFileInfo(music).isDir())
        return music;
    return QDir::homePath();
}

TOpenDialog::TOpenDialog(QWidget* parent) : QFileDialog(parent)
{
    setObjectName(QStringLiteral("OpenDialog"));
    setWindowTitle(QStringLiteral("Audiodateien codieren"));
    setAcceptMode(QFileDialog::AcceptOpen);
    setFileMode(QFileDialog::ExistingFiles);
    setNameFilters({AudioFileFilter(), QStringLiteral("Alle Dateien (*)")});
    setSizeGripEnabled(true);
}
