#pragma once

#include "core/Job.h"
#include "encoder/EncoderSettings.h"
#include "encoder/StartedChild.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <string>
#include <vector>

// A batch's first run started from main() before the application object
// exists (ui/EarlyStart.h), kept until the batch's run of its job takes it
// over. Not on Windows.
struct TEarlyRun
{
    TStartedChild Child;
    QString Program;
    QStringList Arguments; // the encoder's, its output under Temporary
    QString Temporary;
    QString OutFile;         // the job's final name
    QString Folder;          // cleared of leftovers before the start
    QStringList Environment; // the child's whole environment, sorted
};

// The encoder for the job started as a run of the batch starts it: the
// leftovers in its output's folder removed, its temporary output, its
// arguments under settings, Ferlo's working folder and environment as the
// runs after the application object's start get it. Until it is taken over,
// a signal that ends the program ends it too and removes its output.
// False: nothing runs, nothing is kept.
bool StartEarlyRun(const TEncoderSettings& settings, const TJob& job, const QString& encoderPath);
bool EarlyRunKept();
// The kept run's temporary output; empty without one.
QString EarlyRunOutput();

// The kept run, handed over to the batch's first run: the caller owns it
// from now on, to take it over or to end it.
std::optional<TEarlyRun> TakeEarlyRun();

// Whether the run was started as this one would be: the same output, program,
// arguments and environment.
bool EarlyRunMatches(const TEarlyRun& run, const QString& outFile, const QString& program,
                     const QStringList& arguments, const std::vector<std::string>& environment);

// A run that was not taken over: killed, reaped, its output removed.
void EndEarlyRun(TEarlyRun& run);
// The kept one, if any, so ended: the batch that could take it is over.
void DiscardEarlyRun();

// The variables a run's environment lays over Ferlo's own.
std::vector<std::string> RunEnvironment(bool forceUtf8);
// The whole environment a child started now gets with those laid over it,
// sorted.
QStringList ChildEnvironment(const std::vector<std::string>& over);
