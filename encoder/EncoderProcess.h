#pragma once

#include "core/Job.h"
#include "encoder/CommandLine.h"

#include <QRect>
#include <QSize>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

// Where the encoder lives and what the last run looked like. Set up by
// InitEncoderCore(), read by the main window and the tests.
extern QString EncoderPath;  // current directory + separator + encoder name
extern bool EncoderFound;    // EncoderPath names a file (not a directory)
extern QString CommandLine;  // EncoderPath + argument text of the last run
extern QString ConsoleTitle; // title of the last run's console, at most 254 characters
// The decoder that feeds the encoder every format it does not read itself:
// ferlo-decode beside the program, or in its libexec folder when installed.
extern QString DecoderPath;

// Whether a job of this format runs through the decoder: every format the
// encoder does not read itself, where this build has a decoder; without one
// (the Windows build for now) those the encoder reads through libsndfile
// still go to it directly.
bool RunsDecoded(int format);

constexpr int ConsoleTitleCapacity = 254;

void InitEncoderCore();
void DoneEncoderCore();

// The encoder a start in that working folder runs, as InitEncoderCore()
// decides it: the folder's own where it may be run, else (off Windows) the
// one on the search path. Nothing is reported here.
struct TEncoderChoice
{
    QString Candidate; // the working folder's encoder
    QString Distrust;  // why it is passed over, or empty
    QString Path;      // EncoderPath
    bool Found = false;
    bool Report = false; // the choice has its line on standard error
};
TEncoderChoice ChooseEncoder(const QString& currentDir);

// The encoder's arguments for a run of the job under settings, its output
// going to temporary; piped: it reads the decoder's PCM from standard input.
TCommandArgs RunArguments(const TEncoderSettings& settings, const TJob& job,
                          const QString& temporary, bool piped);

#ifndef Q_OS_WIN
// The encoder's runs get LC_ALL=C.UTF-8: the program's locale (as
// setlocale() has set it) is not a UTF-8 one.
bool EncoderNeedsUtf8Locale();
#endif

// A run that did not make its file: it could not start, ended with a
// non-zero exit status or was stopped.
struct TRunFailure
{
    QString InFile;
    QString LastLine;            // the encoder's last line of output, or what happened
    bool PartialRemoved = false; // the cut-off output file was deleted
    QString Cause = QString();   // why, where known (a file that cannot be read or made)
};

// Which of the runs at once a run is: its console's place among theirs.
struct TRunSlot
{
    int Index = 0;
    int Count = 1;
    // The part of the screen the consoles go in (logical pixels); empty: the
    // primary screen's free area, and a lone console placed by the system.
    QRect Area = QRect();
};

// The frame of a run's console before it is shown, in logical pixels, and
// the least height it may be given where the screen is short.
QSize ConsoleFrameSize(int* leastHeight = nullptr);

using TRunEnded = std::function<void(const std::optional<TRunFailure>&)>;
using TRunFreed = std::function<void()>;

// Starts the encoder for one job under CurrentSettings in the console of its
// slot and returns at once; ended is called once, from the event loop, when
// the run is over or could not start. freed, where given, comes first, once
// the run's processes have ended and its console is free for the slot's
// next run, while the output is still checked and put under its final name
// (off the event loop's thread). A job with DoIt false, or any job once the
// runs are stopped, starts nothing: false, and neither is called.
bool StartEncodeJob(const TJob& job, TRunSlot slot, TRunEnded ended, TRunFreed freed = {});

// A job made ready while every slot is busy, to be started the moment one of
// the runs ends well, without a turn of the event loop in between (Linux).
// 0: not made ready (a job StartEncodeJob would not run, one made ready
// already, Windows): it goes through StartEncodeJob as ever. where: the
// count and area; the slot comes with placed, called from the event loop
// once the run has started by itself.
using TRunPlaced = std::function<void(int slot)>;
bool PreparesRuns();
uint64_t PrepareEncodeJob(const TJob& job, TRunSlot where, TRunEnded ended, TRunFreed freed,
                          TRunPlaced placed);
// The run made ready starts in this free slot unless it has started already:
// the slot it runs in (placed is not called where it starts here), or -1
// where it is gone (the runs are stopped).
int StartPreparedJob(uint64_t id, int slot);
// The run made ready is dropped, its callbacks never called, unless it has
// started: -1, else the slot it runs in.
int DropPreparedJob(uint64_t id);

// Runs the encoder for one job under CurrentSettings in its own console and
// waits until it has finished. Jobs with DoIt false are skipped untouched.
std::optional<TRunFailure> EncodeJob(const TJob& job);

// Every job of the list, as many at once as ParallelRuns allows, started in
// list order; the failed runs, in list order.
std::vector<TRunFailure> EncodeAllJobs();

// Ends every running encoder and keeps every later run from starting,
// until InitEncoderCore(): the program is ending.
void StopEncoderRuns();
bool EncoderRunsStopped();

// Ends every running encoder as closing its console would (its cut-off
// output goes), for a batch that is cancelled as a whole; later runs may
// start again.
void CancelEncoderRuns();
// What the report says of such a run, and of one that had not begun.
QString CancelledRunText();
QString NotStartedRunText();
