#pragma once

#include "jobs/JobList.h"

#include <QString>
#include <QStringList>

// What the command line asks for: `ferlo [--help | --version | [--] FILE...]`.
// Qt's own options (-platform and the like) are gone by the time it is read.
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
    QStringList Files;   // full native paths, in the order given
    QStringList Refused; // names that are no local file (other URLs)
    QString Error;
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

// The line on standard error for a name that does not become a job.
QString SkipLine(const QString& path, TJobSkip why);
QString RefusedLine(const QString& name);
