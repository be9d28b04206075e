#pragma once

#include "presets/IniDocument.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <utility>
#include <vector>

// A write that the file system refused. what() is "Unable to write to <file name>".
class IniWriteError : public std::runtime_error
{
public:
    explicit IniWriteError(const QString& fileName);
};

// The preset file, with the semantics of a Windows profile file (see
// IniDocument for the text rules).
//
// Reads work on a parsed copy that is read again whenever the file changed on
// disk, so another program's edit is seen by the next read, or within an
// IniCommand by the next command. Time stamps move in ticks, so a copy read
// while the file's stamp was younger than one tick is compared with the
// file's content once more on the next look; our own writes carry a stamp of
// their own that no later change can repeat.
//
// A large Windows-1252 file is not held in memory: a look reads it in pieces
// and keeps where each section stands, and each read takes its section from
// the file again. A section whose bytes no longer match the look's is read
// after a new look. A write goes from the old file to the new one in pieces.
//
// A write that would leave the file's bytes as they are does not happen: the
// file keeps its time stamp, and a file that may not be written is no error
// then. A key whose first occurrence (names matched without regard to case)
// already holds the value, byte for byte as the write would put it, in a file
// that writing would give back unchanged, needs no write.
//
// Every write is on disk when it returns: the whole new text goes to a
// temporary file in the same folder, is flushed and synced, and replaces the
// old file in one rename, so a crash leaves either the old or the new file.
// Writers, in this and in other processes, take turns: each holds a lock on
// "<file>.lock" from reading the file until the rename, so no write builds on
// an old copy and drops another's change. The lock goes with its holder, also
// with a killed one; the lock file is removed after each write.
//
// Only a regular file is read, without blocking: a FIFO, a device or a link
// to one reads as a file that cannot be read. A write that cannot happen (the
// file or its folder is read-only, the disk is full, an existing file cannot
// be read) throws IniWriteError and leaves the file as it was; so does an
// erase of a file that cannot be read. A file or folder without any write
// permission bit counts as read-only even for a user (root) whom the system
// would let write. The new file keeps the owner, group, mode and extended
// attributes of the one it replaces, as far as the writer may set them.
//
// Opening removes what a killed writer left behind: its lock file and the
// temporary file "<file>.XXXXXX" that the lock file names, or, where such
// files get their name before the writer can note it, those of that name
// made while it held the lock. Temporary files exist only while their writer
// holds the lock, so a writer that is still running keeps its own, and a file
// of the user's is never taken for one.
class IniFile
{
public:
    // Reads nothing yet; a missing file reads as empty and the first write creates it.
    explicit IniFile(const QString& fileName);

    const QString& FileName() const { return fileName_; }

    QString ReadString(const QString& section, const QString& key, const QString& def) const;
    int32_t ReadInteger(const QString& section, const QString& key, int32_t def) const;
    bool ReadBool(const QString& section, const QString& key, bool def) const;
    QStringList ReadSections() const;
    bool SectionExists(const QString& section) const; // at least one key
    // All keys of one section, from one look at the file.
    IniSection ReadSection(const QString& section) const;
    // Each section that ReadSections names, in its order, with its keys: one
    // look at the file, and no name looked up.
    void ForEachSection(const std::function<void(const IniSection&)>& visit) const;

    void WriteString(const QString& section, const QString& key, const QString& value);
    void WriteInteger(const QString& section, const QString& key, int32_t value);
    void WriteBool(const QString& section, const QString& key, bool value);
    // Several keys of one section in one update of the file: all or none.
    void WriteKeys(const QString& section, const QList<std::pair<QString, QString>>& keys);
    // Several sections, one after another, in one update of the file: the
    // bytes that writing them one by one would leave, with one replace.
    void WriteSections(const IniSectionWrites& sections);
    void EraseSection(const QString& section);

    // A write held back, so that its caller does not wait on the disk now:
    // WriteHeldBack makes it, or else the next write of any kind, first and
    // in the same update, so the file's bytes are those of the writes one by
    // one. Reads do not see it before. It is tried once: a refused one
    // throws, as the write at once would have, and is dropped.
    void HoldBack(const QString& section, const IniKeyValues& keys);
    bool HoldsBack() const { return !heldBack_.isEmpty(); }
    void WriteHeldBack();

    // The text forms of WriteInteger and WriteBool.
    static QString IntegerText(int32_t value);
    static QString BoolText(bool value);

    struct Stamp
    {
        bool exists = false;
        qint64 size = 0;
        quint64 device = 0, inode = 0;
        qint64 modified = 0, changed = 0; // nanoseconds
        bool operator==(const Stamp& o) const;
    };

    // A file of at least this many bytes is not held in memory (see above),
    // and read `piece` bytes at a time; tests set 0 to read every file so.
    static constexpr qint64 DefaultLeanSize = 256 * 1024;
    static void SetLeanSize(qint64 bytes, qsizetype piece = DefaultLeanSize);

private:
    friend class IniCommand;
    enum class Look
    {
        Fresh,    // compare with the file now
        InCommand // once per open IniCommand
    };
    // whole: the file parsed in memory, as a write needs it.
    const IniDocument& Current(Look look = Look::InCommand, bool whole = false) const;
    void Refresh(bool whole = false) const;
    enum class Scan
    {
        NotLean, // nothing read: the file is small, missing, unreadable or not Windows-1252
        Done,
        Failed // a read failed halfway: the file counts as unreadable
    };
    Scan ScanFile(const std::function<void(const IniSection&)>& visit) const;
    IniSection LeanSection(const QString& name, bool* found = nullptr) const;
    bool LeanPiece(uint32_t index, QByteArray& piece) const; // false: the file changed
    IniDocument PiecesRead() const;
    void CheckWritable(const QString& folder) const;
    // Whether a write of the copy would give the file's bytes back unchanged.
    bool FileIsCopy() const;
    // The writes in one update, or the erase of every section of that name.
    void Update(const IniSectionWrites& writes, const QString* erase = nullptr);

    QString fileName_;
    QByteArray encodedName_; // for the system's calls, made once
    IniSectionWrites heldBack_;
    mutable IniDocument document_;
    mutable QByteArray bytes_;        // the file's content that document_ was parsed from
    mutable bool bytesKnown_ = false; // bytes_ is what the file held at the last look
    mutable Stamp stamp_;
    mutable bool loaded_ = false;
    mutable bool confirmed_ = false;  // no change since the copy was read could have kept stamp_
    mutable bool unreadable_ = false; // exists, but could not be read: never overwrite it
    bool namedTemporaries_ = true;    // the folder gives temporary files a name at once
    mutable int commands_ = 0;        // IniCommand scopes open on this file
    mutable bool looked_ = false;     // the copy was compared with the file in the open command
    enum class Verbatim : char
    {
        Unknown,
        Yes,
        No
    };
    mutable Verbatim verbatim_ = Verbatim::Unknown; // whether writing the copy gives the file back

    // A large file is not held: the copy is where each section stands, and a
    // section is read from the file when it is needed, checked against the
    // sum taken at the look. document_ then stays empty.
    struct Spot
    {
        uint32_t begin = 0, size = 0; // header to the next header
        uint32_t hash = 0;            // IniNameHash of the name
        uint32_t sum = 0;             // of its bytes
    };
    mutable bool lean_ = false;
    mutable std::vector<Spot> spots_; // first section of each name, in order
    mutable std::vector<std::pair<uint32_t, uint32_t>> names_; // (hash, index in spots_), sorted
    mutable QList<std::pair<uint32_t, QByteArray>> pieces_;    // sections read since the look
};

// One command of the user's as the preset file sees it: the start, a preset
// command, the exit. The first read within it compares the parsed copy with
// the file (a stat, and the file read again if it changed); every later read
// of the same command uses what that look found, so a start that reads ten
// thousand presets looks at the file once. A change that another program makes
// to the file is seen by the next command. Writes are not affected: each one
// takes the writers' lock and builds on the file as it is then, so nothing
// that anyone saved is lost. Scopes nest; the outermost one is the command.
class IniCommand
{
public:
    explicit IniCommand(const IniFile& file);
    ~IniCommand();
    IniCommand(const IniCommand&) = delete;
    IniCommand& operator=(const IniCommand&) = delete;

private:
    const IniFile& file_;
};
