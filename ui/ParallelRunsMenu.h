#pragma once

#include <QString>
#include <utility>
#include <vector>

class IniFile;
class QMenu;
class QWidget;

// The general option ParallelRuns in the main window: read at start, chosen
// in the window's context menu, written at exit.

// What --parallel asked for this start, -1 when nothing: it sets the runs
// of this start and leaves the value for the file as it was.
extern int ParallelRunsForStart;

// At start: ParallelRuns from the file's general section, or from
// ParallelRunsForStart.
void ReadParallelRunsOption(const IniFile& file, const QString& section);
// The key and value to write at exit.
std::pair<QString, QString> ParallelRunsEntry();
// A choice in the menu: for the next batch and for the file.
void ChooseParallelRuns(int value);

// The window's context menu, with "Gleichzeitig codieren", on the window's
// free surface and its group boxes (right button, menu key, Shift+F10);
// edits show their own with the window's entries below a separator. Other
// entries join by being added to the menu returned (an underlined letter
// each, so that the keys reach them from an edit too). The window owns it.
QMenu* InstallParallelRunsMenu(QWidget* window);

// The menu's entries for a machine with that many cores: value and text, in
// the order shown; the value in effect gets an entry of its own if no other
// stands for it.
std::vector<std::pair<int, QString>> ParallelRunsChoices(int cores, int current);
