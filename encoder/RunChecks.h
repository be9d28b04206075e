#pragma once

#include "core/Job.h"

#include <QString>

// What is known about a job's files around its run, in the words of the
// failure report.

// Why the job is not given to the encoder at all, or empty: its input does
// not start as its format does (an input that cannot be read is left to the
// run, and to CauseOfFailedRun), its output is the input itself, or the
// output's folder is not there and cannot be made (it is made otherwise).
QString RefusalBeforeRun(const TJob& job);

// Makes the folders of an output path that are not there yet: 0, or the
// system's error number for the first that cannot be made.
int MakeOutputFolder(const QString& outFile);

// The output names the input file itself (also through a link).
bool OutputIsInput(const TJob& job);

// After a failed run: the input cannot be read, or the output cannot be
// made, with the system's reason; empty when neither.
QString CauseOfFailedRun(const TJob& job);

// The system's reason for an error number (errno), in German.
QString SystemReasonText(int error);

// After a run that ended well of a file the encoder reads itself: the MP3
// falls short of the length the source declares, or holds no audio at all;
// the cause in German, or empty.
QString LengthFaultAfterRun(const TJob& job);

// The encoder's end says it could not open its input (a WAVE or MPEG file
// it cannot take), which the decoder may still read.
bool EncoderRefusedInput(uint8_t format, int exitCode, const QString& lastLine);
