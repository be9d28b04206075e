#include "jobs/FileDrop.h"

#include "jobs/JobList.h"

#include <QDir>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

QStringList LocalFilePaths(const QMimeData* mime)
{
    QStringList paths;
    if (!mime || !mime->hasUrls())
        return paths;
    for (const QUrl& url : mime->urls())
        if (url.isLocalFile())
            paths << QDir::toNativeSeparators(url.toLocalFile());
    return paths;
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
    const bool files = !LocalFilePaths(event->mimeData()).isEmpty();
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

TOpenDialog::TOpenDialog(QWidget* parent) : QFileDialog(parent)
{
    setObjectName(QStringLiteral("OpenDialog"));
    setWindowTitle(QStringLiteral("Audiodateien codieren"));
    setAcceptMode(QFileDialog::AcceptOpen);
    setFileMode(QFileDialog::ExistingFiles);
    setNameFilters({AudioFileFilter(), QStringLiteral("Alle Dateien (*)")});
    setSizeGripEnabled(true);
}
