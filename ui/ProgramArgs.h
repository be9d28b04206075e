#pragma once

#include "jobs/JobList.h"

#include <QString>
#include <QStringList>

// What the command line asks for:
// `ferlo [--help | --version | [--parallel N | -j N] [-r] [-o DIR] [--] FILE...]`, on
// Windows also `--program-folder` before the files. Qt's own options
// (-platform and the like) are gone by the time it is read.
struct TProgramArgs
{
    enum TAction
    {
        Run,
        Help,
        Version,
        Fail // an unknown option: Error says which, exit status 2
    };
    TAction Action = Run;
    QStringList Names; // every name as taken: a full native path, or an URL of another kind
    QStringList Files; // the full native paths among them, in the order given
    QString Error;
    int ParallelRuns = -1;       // --parallel N or -j N for this start; -1: none given
    bool Recursive = false;      // -r/--recursive: folders taken in with their subfolders
    bool OutputDirGiven = false; // -o/--output-dir DIR for this start
    QString OutputDir;           // its full native path; empty: beside the source
    // Windows: work in the folder of ferlo.exe, as its Start-menu link does.
    // The shell's "Öffnen mit" starts the program in a folder of its own
    // choosing (the files' folder) and cannot be told another.
    bool InProgramFolder = false;
};

// The arguments after the program's name. Relative names are taken from
// currentDir; file: URLs become their paths.
TProgramArgs ParseProgramArgs(const QStringList& args, const QString& currentDir);

// The command line as the application object will leave it: Qt's own
// options (those of the widgets, the GUI and the X11 platform) taken out
// wherever they stand, with their values.
QStringList WithoutQtOptions(int argc, const char* const* argv);

// What the command line asks for, read before the application object
// exists: --help, --version and a wrong option are answered without a
// display. The files are read again once Qt has the arguments (on Windows
// it has them in full Unicode).
TProgramArgs EarlyProgramArgs(int argc, const char* const* argv);

QString HelpText();
QString VersionText();
QString UsageLine();

// The lines for standard error, in the order of the names: one for each name
// that does not become a job, saying why; a folder is taken with
// includeFolders.
QStringList SkipLines(const TProgramArgs& args, bool includeFolders = false);
