#include "ui/DropReader.h"

#include "jobs/FileDrop.h"
#include "jobs/OutputPath.h"

#include <QFileInfo>
#include <QPointer>
#include <QThread>

#include <algorithm>
#include <memory>

TDropReader::TDropReader(QObject* parent) : QObject(parent) {}

TDropReader::~TDropReader()
{
    Stop();
}

bool TDropReader::Start(const QStringList& names, bool includeFolders,
                        std::function<void(TDropRead&)> done)
{
    if (Reading())
        return false;
    m_stop = false;
    const int read = ++m_read;
    auto result = std::make_shared<TDropRead>();
    // The options as they are now: the menu may change them meanwhile.
    m_thread = QThread::create([this, names, includeFolders, output = OutputFolder, result] {
        result->Scan = ExpandDrop(names, includeFolders, &m_stop, output);
        if (!result->Scan.Stopped)
            result->Jobs = MakeJobs(result->Scan.Files, output, &m_stop);
    });
    QThread* thread = m_thread;
    connect(thread, &QThread::finished, this, [this, read, thread, result, done = std::move(done)] {
        if (read != m_read || !m_thread)
            return; // stopped: Stop has waited for it and deleted it
        m_thread = nullptr;
        thread->deleteLater();
        if (!result->Scan.Stopped && !m_stop)
            done(*result);
    });
    thread->start();
    return true;
}

bool TDropReader::Reading() const
{
    return m_thread != nullptr;
}

void TDropReader::Stop()
{
    if (!m_thread)
        return;
    m_stop = true;
    QThread* thread = m_thread;
    m_thread = nullptr;
    ++m_read;
    thread->wait();
    delete thread;
}

bool HasFolderToRead(const QStringList& names, bool includeFolders)
{
    return includeFolders && std::any_of(names.begin(), names.end(),
                                         [](const QString& n) { return QFileInfo(n).isDir(); });
}
