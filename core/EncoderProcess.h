#pragma once

#include "jobs/JobList.h"

#include <QString>

// Where the encoder lives and what the last run looked like. Set up by
// InitEncoderCore(), read by the main window and the tests.
extern QString EncoderPath;  // current directory + separator + encoder name
extern bool EncoderFound;    // EncoderPath names a file (not a directory)
extern QString CommandLine;  // EncoderPath + argument text of the last run
extern QString ConsoleTitle; // title of the last run's console, at most 254 characters

constexpr int ConsoleTitleCapacity = 254;

void InitEncoderCore();
void DoneEncoderCore();

// Runs the encoder for one job under CurrentSettings in its own console and
// waits until it has finished. Jobs with DoIt false are skipped untouched.
void EncodeJob(const TJob& job);

// EncodeJob for every job of the list, in order.
void EncodeAllJobs();
