#pragma once

#include "jobs/JobList.h"

#include <QString>
#include <QStringList>

// What the command line asks for:
// `ferlo [--help | --version | [--parallel N | -j N] [--] FILE...]`, on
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
    int ParallelRuns = -1; // --parallel N or -j N for this start; -1: none given
    // Windows: work in the folder of ferlo.exe, as its Start-menu link does.
    // The shell's "Öffnen mit" starts the program in a folder of its own
    // choosing (the files' folder) and cannot be told another.
    bool InProgramFolder = false;
};

// The arguments after the program's name. Relative names are taken from
// currentDir; file: URLs become their paths.
TProgramArgs ParseProgramArgs(const QStringList& args, const QString& currentDir);

// --help or --version before a "--", looked for before the application
// object exists, so that both work without a display. Run otherwise.
TProgramArgs::TAction EarlyAction(int argc, const char* const* argv);

QString HelpText();
QString VersionText();
QString UsageLine();

// The lines for standard error, in the order of the names: one for each name
// that does not become a job, saying why.
QStringList SkipLines(const TProgramArgs& args);
