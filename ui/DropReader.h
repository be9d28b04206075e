#pragma once

#include "core/Job.h"
#include "jobs/FolderScan.h"

#include <QObject>
#include <QStringList>

#include <atomic>
#include <functional>

class QThread;

// What a read of a drop gives: its files and their jobs, made as
// BuildJobList makes them.
struct TDropRead
{
    TDropScan Scan;
    std::vector<TJob> Jobs;
};

// A drop's folders read off the GUI thread, so that the window keeps
// painting and answering while a library is looked through.
class TDropReader : public QObject
{
    Q_OBJECT
public:
    explicit TDropReader(QObject* parent = nullptr);
    // Stops a read still going and waits for its thread.
    ~TDropReader() override;

    // Reads the names as ExpandDrop does and makes their jobs; done gets
    // the result on this object's thread, unless the read is stopped first.
    // One read at a time: false while one is going.
    bool Start(const QStringList& names, bool includeFolders, std::function<void(TDropRead&)> done);
    bool Reading() const;
    // The result of a stopped read is dropped.
    void Stop();

private:
    QThread* m_thread = nullptr;
    int m_read = 0; // which read a finished thread belongs to
    std::atomic_bool m_stop{false};
};

// Whether any of the names is a folder to be read: then the drop goes
// through TDropReader rather than at once.
bool HasFolderToRead(const QStringList& names, bool includeFolders);
