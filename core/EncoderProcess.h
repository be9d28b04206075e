#pragma once

#include "core/Job.h"

#include <QString>
#include <optional>
#include <vector>

// Where the encoder lives and what the last run looked like. Set up by
// InitEncoderCore(), read by the main window and the tests.
extern QString EncoderPath;  // current directory + separator + encoder name
extern bool EncoderFound;    // EncoderPath names a file (not a directory)
extern QString CommandLine;  // EncoderPath + argument text of the last run
extern QString ConsoleTitle; // title of the last run's console, at most 254 characters

constexpr int ConsoleTitleCapacity = 254;

void InitEncoderCore();
void DoneEncoderCore();

// A run that did not make its file: it could not start, ended with a
// non-zero exit status or was stopped.
struct TRunFailure
{
    QString InFile;
    QString LastLine;            // the encoder's last line of output, or what happened
    bool PartialRemoved = false; // the cut-off output file was deleted
    QString Cause = QString();   // why, where known (a file that cannot be read or made)
};

// Runs the encoder for one job under CurrentSettings in its own console and
// waits until it has finished. Jobs with DoIt false are skipped untouched.
std::optional<TRunFailure> EncodeJob(const TJob& job);

// EncodeJob for every job of the list, in order; the failed runs.
std::vector<TRunFailure> EncodeAllJobs();

// Ends the running encoder, if any, and keeps every later run from starting,
// until InitEncoderCore(): the program is ending.
void StopEncoderRuns();
bool EncoderRunsStopped();
