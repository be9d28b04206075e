#pragma once

#include <QString>
#include <utility>
#include <vector>

class IniFile;
class QMenu;
class QWidget;

// The general options IncludeFolders and OutputFolder in the main window:
// read at start, chosen in the window's context menu, written at exit. What
// the command line asks for holds for its start only and leaves the file's
// values as they were.

// -r/--recursive: folders taken in for this start.
extern bool IncludeFoldersForStart;
// -o/--output-dir DIR for this start; OutputFolderGiven says whether it was.
extern QString OutputFolderForStart;
extern bool OutputFolderGiven;

// At start: both options from the file's general section, overridden by
// what the command line gave.
void ReadFolderOptions(const IniFile& file, const QString& section);

// What a start takes the two options to be, from the file and from
// the command line's -r and -o, without setting anything.
struct TStartFolderOptions
{
    bool StoredIncludeFolders = false;
    QString StoredOutputFolder;
    bool IncludeFolders = false;
    QString OutputFolder;
};
TStartFolderOptions StartFolderOptions(const IniFile& file, const QString& section,
                                       bool includeForStart, bool outputGiven,
                                       const QString& outputForStart);
// The keys and values to write at exit.
std::vector<std::pair<QString, QString>> FolderOptionsEntries();
// A choice in the menu: for the next drop and for the file.
void ChooseIncludeFolders(bool on);
void ChooseOutputFolder(const QString& folder); // empty: beside the source

// Adds "Ordner mit Unterordnern aufnehmen" and "Ausgabeordner …" to the
// window's context menu; the chooser opens over window.
void AddFolderOptionsMenu(QMenu* menu, QWidget* window);
