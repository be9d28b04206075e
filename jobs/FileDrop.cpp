#include "jobs/FileDrop.h"

#include "jobs/JobList.h"
#include "jobs/OutputPath.h"

#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QMimeData>
#include <QPushButton>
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
    BuildJobList(ExpandDrop(paths, false).Files);
}

std::vector<TJob> MakeJobs(const std::vector<TDropFile>& files, const QString& outputFolder,
                           const std::atomic_bool* stop)
{
    // No file is opened here: the tags are read when the job's dialog
    // shows or its run starts.
    std::vector<TJob> jobs;
    jobs.reserve(files.size());
    TOutputNames outputs(outputFolder);
    TJob job;
    for (size_t i = 0; i < files.size(); ++i) {
        if (stop && i % 1024 == 0 && stop->load(std::memory_order_relaxed))
            break;
        // Whole: a cut path would name another file.
        if (MakeJob(files[i].Path, files[i].Base, outputs, job, files[i].Scanned))
            jobs.push_back(std::move(job));
    }
    MakeOutputsUnique(jobs);
    return jobs;
}

void SetJobList(std::vector<TJob> jobs)
{
    Jobs = std::move(jobs);
    JobCount = int32_t(Jobs.size());
}

void BuildJobList(const std::vector<TDropFile>& files)
{
    InitJobs(0);
    SetJobList(MakeJobs(files, OutputFolder));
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
    if (!IncludeFolders)
        return;
    // Folders as well: a button of its own takes the marked folders, or the
    // one shown, where Open would go into them. A system dialog has no room
    // for it.
    setOption(QFileDialog::DontUseNativeDialog);
    auto* take = new QPushButton(QStringLiteral("Ordner übernehmen"), this);
    take->setObjectName(QStringLiteral("BTakeFolders"));
    take->setAutoDefault(false);
    if (auto* grid = qobject_cast<QGridLayout*>(layout()))
        grid->addWidget(take, grid->rowCount(), 0, 1, -1, Qt::AlignLeft);
    connect(take, &QPushButton::clicked, this, [this] {
        m_folders.clear();
        for (const QString& name : selectedFiles())
            if (QFileInfo(name).isDir() && QDir(name) != directory())
                m_folders << QDir::toNativeSeparators(name);
        if (m_folders.isEmpty())
            m_folders << QDir::toNativeSeparators(directory().absolutePath());
        QDialog::accept();
    });
}

QStringList TOpenDialog::Chosen() const
{
    if (!m_folders.isEmpty())
        return m_folders;
    QStringList paths;
    for (const QString& file : selectedFiles())
        paths << QDir::toNativeSeparators(file);
    return paths;
}
