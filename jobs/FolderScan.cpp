/*
 * Expands the folders of a drop into one flat list of audio files in natural order. ScanFolder and
 * ExpandDrop each set up a TScanner, which records a folder's identity, reads its entries, takes
 * the files sorted and then descends into the sorted subfolders, adding to the caller's TDropScan
 * as it goes. Its sets of folders and files already met last for the whole drop, so overlapping
 * folders and links add nothing twice. Identity is device and inode on POSIX systems and the
 * case-folded canonical path on Windows.
 */
#include "jobs/FolderScan.h"

#include "jobs/JobList.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <set>
#include <utility>

#ifndef Q_OS_WIN
#include <dirent.h>
#include <sys/stat.h>
#endif

bool IncludeFolders = false;

namespace {

// ASCII digits only; digits of other scripts compare as ordinary characters.
bool IsDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

} // namespace

int NaturalCompare(QStringView a, QStringView b)
{
    // Both strings are walked in step, and the first real difference decides. "Track 2" comes
    // before "Track 10" because the digit run of length 1 is shorter than that of length 2.
    qsizetype i = 0, j = 0;
    int tie = 0; // the first difference of case or of leading zeros
    while (i < a.size() && j < b.size()) {
        if (IsDigit(a[i]) && IsDigit(b[j])) {
            qsizetype zerosA = 0, zerosB = 0;
            // The last digit of a run is kept even if it is a zero, so "000" still compares as "0"
            // and "007" as "7" with two zeros counted.
            while (i < a.size() && a[i] == u'0' && i + 1 < a.size() && IsDigit(a[i + 1]))
                ++i, ++zerosA;
            while (j < b.size() && b[j] == u'0' && j + 1 < b.size() && IsDigit(b[j + 1]))
                ++j, ++zerosB;
            qsizetype endA = i, endB = j;
            while (endA < a.size() && IsDigit(a[endA]))
                ++endA;
            while (endB < b.size() && IsDigit(b[endB]))
                ++endB;
            // Without leading zeros the longer run is the larger number. Nothing is converted to
            // an integer, so a run of any length compares without overflow.
            if (endA - i != endB - j)
                return endA - i < endB - j ? -1 : 1;
            for (; i < endA; ++i, ++j)
                if (a[i] != b[j])
                    return a[i] < b[j] ? -1 : 1;
            // "7" and "07" are equal in value; the one with fewer zeros goes first, but only if
            // the rest of the names is equal too.
            if (!tie && zerosA != zerosB)
                tie = zerosA < zerosB ? -1 : 1;
            continue;
        }
        const char32_t fa = QChar::toCaseFolded(char32_t(a[i].unicode()));
        const char32_t fb = QChar::toCaseFolded(char32_t(b[j].unicode()));
        if (fa != fb)
            return fa < fb ? -1 : 1;
        if (!tie && a[i] != b[j])
            tie = a[i] < b[j] ? -1 : 1;
        ++i, ++j;
    }
    // The string with something left over sorts last, whatever tie says: "B" comes before "ab"
    // only by its letters, but "A" before "ab" by length.
    if (i < a.size())
        return 1;
    if (j < b.size())
        return -1;
    return tie;
}

namespace {

bool NaturalLess(const QString& a, const QString& b)
{
    return NaturalCompare(a, b) < 0;
}

QString Joined(const QString& folder, const QString& name)
{
    // In one piece: a large folder joins many.
    QString path;
    path.reserve(folder.size() + 1 + name.size());
    path.append(folder);
    // A root such as "/" already ends in a separator and gets no second one.
    if (folder.isEmpty() || !IsPathSeparator(folder.back()))
        path.append(QDir::separator());
    return path.append(name);
}

// What one drop has met so far, so that no folder is read twice and a link
// to a file already taken adds nothing.
class TScanner
{
public:
    // Keeps a reference and a pointer, so the result and the flag must outlive the scanner.
    TScanner(TDropScan& into, const std::atomic_bool* stop) : m_into(into), m_stop(stop) {}

    // A folder that is not to be read, as if it had been.
    void PassOver(const QString& folder)
    {
        if (!folder.isEmpty() && QFileInfo(folder).isDir())
            Enter(folder);
    }

    void Scan(const QString& folder, const QString& base)
    {
        // The folder is recorded before it is read, so a link inside it that leads back to it is
        // turned away here.
        if (!Enter(folder)) {
            // Read already, through a link or as part of an earlier folder.
            return;
        }
        Read(folder, base);
    }

private:
    bool Stopped()
    {
        // Once seen, the request stays recorded in the result, which lets each level of the
        // recursion unwind and tells the caller the list is incomplete.
        if (m_stop && m_stop->load(std::memory_order_relaxed))
            m_into.Stopped = true;
        return m_into.Stopped;
    }

#ifndef Q_OS_WIN
    using TId = std::pair<dev_t, ino_t>;

    // A name of ASCII bytes reads back as it is in any encoding a file
    // system name is given in; only the others need the round trip checked.
    static bool Ascii(const char* name)
    {
        for (; *name; ++name)
            if (static_cast<unsigned char>(*name) >= 0x80)
                return false;
        return true;
    }

    // False when the folder has been met before.
    bool Enter(const QString& folder)
    {
        struct stat st;
        // stat follows links, so a link and the folder it names share one identity.
        if (::stat(QFile::encodeName(folder).constData(), &st) != 0)
            return true; // Read names it as unreadable
        return m_folders.insert({st.st_dev, st.st_ino}).second;
    }

    void Read(const QString& folder, const QString& base)
    {
        if (Stopped())
            return;
        const QByteArray path = QFile::encodeName(folder);
        DIR* dir = ::opendir(path.constData());
        if (!dir) {
            m_into.Unreadable << folder;
            return;
        }
        struct stat self;
        // Plain entries lie on the folder's own device, so that and d_ino identify them without a
        // stat for each file.
        const dev_t device = ::fstat(::dirfd(dir), &self) == 0 ? self.st_dev : 0;
        QStringList files, folders;
        std::vector<TId> fileIds;
        while (const dirent* e = ::readdir(dir)) {
            const char* name = e->d_name;
            if (name[0] == '.') // hidden, and the folder itself and its parent
                continue;
            unsigned char type = e->d_type;
            TId id{device, e->d_ino};
            if (type == DT_LNK || type == DT_UNKNOWN) {
                // What a link names; Enter keeps a folder from being read twice.
                const QByteArray full = path + '/' + name;
                struct stat st;
                if (::stat(full.constData(), &st) != 0)
                    continue; // a dangling link
                // Sockets, devices and the like end up as DT_UNKNOWN and are dropped below.
                type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : DT_UNKNOWN;
                id = {st.st_dev, st.st_ino};
            }
            if (type == DT_DIR) {
                // Folder names are not checked for spelling here: one that does not survive the
                // decoding fails to open in Read and is listed in Unreadable.
                folders << QFile::decodeName(name);
                continue;
            }
            if (type != DT_REG)
                continue;
            const QString fileName = QFile::decodeName(name);
            // Tested before the spelling, so Unspellable names only files that would have become
            // jobs.
            if (FormatOfName(fileName) < 0)
                continue;
            // A name the system's encoding cannot spell names no file.
            if (!Ascii(name) && QFile::encodeName(fileName) != QByteArrayView(name)) {
                m_into.Unspellable << Joined(folder, fileName);
                continue;
            }
            // files and fileIds must grow together, as Take hands back an index into both.
            files << fileName;
            fileIds.push_back(id);
        }
        ::closedir(dir);
        // Identities are recorded in sorted order, not while reading: of two names for one file in
        // this folder the first in natural order wins, whatever order readdir gave. The directory
        // is closed by now, so the recursion holds no descriptors open.
        Take(folder, base, files, [&](int i) { return m_files.insert(fileIds[size_t(i)]).second; });
        std::sort(folders.begin(), folders.end(), NaturalLess);
        for (const QString& sub : std::as_const(folders)) {
            if (Stopped())
                return;
            Scan(Joined(folder, sub), base);
        }
    }

    std::set<TId> m_folders, m_files;
#else
    static QString Identity(const QFileInfo& info)
    {
        // The canonical path has links resolved and is empty if nothing is there; case is folded
        // because Windows names ignore it.
        return info.canonicalFilePath().toCaseFolded();
    }

    bool Enter(const QString& folder)
    {
        const QString id = Identity(QFileInfo(folder));
        // A folder without an identity counts as new, so that Read can report it as unreadable.
        return id.isEmpty() || m_folders.insert(id).second;
    }

    void Read(const QString& folder, const QString& base)
    {
        if (Stopped())
            return;
        const QDir dir(folder);
        if (!dir.isReadable()) {
            m_into.Unreadable << folder;
            return;
        }
        // Hidden entries are left out unless asked for.
        const QFileInfoList entries =
            dir.entryInfoList(QDir::AllDirs | QDir::Files | QDir::NoDotAndDotDot, QDir::NoSort);
        QStringList files, folders;
        for (const QFileInfo& e : entries) {
            // A shortcut answers for its target in isDir and isFile, so it is sorted out first.
            if (e.isShortcut() || e.fileName().startsWith(u'.'))
                continue;
            if (e.isDir()) {
                folders << e.fileName();
                continue;
            }
            if (!e.isFile() || FormatOfName(e.fileName()) < 0)
                continue;
            files << e.fileName();
        }
        Take(folder, base, files, [&](int i) {
            const QFileInfo info(Joined(folder, files[i]));
            return m_files.insert(Identity(info)).second;
        });
        std::sort(folders.begin(), folders.end(), NaturalLess);
        for (const QString& sub : std::as_const(folders)) {
            if (Stopped())
                return;
            Scan(Joined(folder, sub), base);
        }
    }

    std::set<QString> m_folders, m_files;
#endif

    // The folder's files in natural order, each one met for the first time.
    template <class TFirstTime>
    void Take(const QString& folder, const QString& base, const QStringList& files,
              TFirstTime firstTime)
    {
        // Indices are sorted instead of names, so that firstTime can still find the matching
        // identity: "b10", "b2" gives the order 1, 0.
        std::vector<int> order(size_t(files.size()));
        for (int i = 0; i < files.size(); ++i)
            order[size_t(i)] = i;
        std::sort(order.begin(), order.end(),
                  [&](int x, int y) { return NaturalLess(files[x], files[y]); });
        for (int i : order)
            if (firstTime(i))
                m_into.Files.push_back({Joined(folder, files[i]), base, true});
    }

    TDropScan& m_into;
    const std::atomic_bool* m_stop;
};

QString BaseOf(const QString& folder)
{
    // cleanPath drops a trailing slash, without which absolutePath would give the folder itself:
    // "/music/Album/" has the base "/music".
    const QFileInfo info(QDir::cleanPath(folder));
    return QDir::toNativeSeparators(info.absolutePath());
}

} // namespace

void ScanFolder(const QString& folder, TDropScan& into, const std::atomic_bool* stop)
{
    // The scanner lives for this call only, so repeats are recognised within one call and not
    // across several.
    TScanner(into, stop).Scan(QDir::toNativeSeparators(QDir::cleanPath(folder)), BaseOf(folder));
}

TDropScan ExpandDrop(const QStringList& names, bool includeFolders, const std::atomic_bool* stop,
                     const QString& outputFolder)
{
    TDropScan scan;
    TScanner scanner(scan, stop);
    // Must come before the loop: the output folder is turned away only if it is recorded before a
    // scan reaches it.
    scanner.PassOver(outputFolder);
    for (const QString& name : names) {
        // Names passed on unexpanded are not entered in the scanner's sets, and false leaves their
        // check to the job list.
        if (includeFolders && QFileInfo(name).isDir()) {
            scanner.Scan(QDir::toNativeSeparators(QDir::cleanPath(name)), BaseOf(name));
            // The remaining names are left out; the caller learns of it from Stopped.
            if (scan.Stopped)
                break;
        } else
            scan.Files.push_back({name, QString(), false});
    }
    return scan;
}
