#pragma once

#include <QString>

// Where a run's encoder writes: a file of its own beside the final name,
// renamed to it in one step once the file is whole, and removed otherwise.
// Nothing under a final name is ever half-done.

// A new temporary name in the folder of finalName: ".ferlo-PID-N.part",
// hidden, with the process's id, so a later run knows its leftovers.
QString TemporaryOutputFor(const QString& finalName);

// Whether a file name is that of a temporary output; its process's id.
bool IsTemporaryOutputName(const QString& fileName, qint64* pid = nullptr);

// Removes the temporary outputs in a folder whose Ferlo has ended without
// removing them (killed, power lost): those of a process that runs no more.
// Returns how many went.
int RemoveLeftoverOutputs(const QString& folder);

// The temporary file written to disk and renamed to the final name in one
// step, replacing a file there. Empty on success, else the system's reason.
QString CommitOutput(const QString& temporary, const QString& finalName);

// The temporary file removed; true when there was one.
bool DiscardOutput(const QString& temporary);

// Whether an MP3 the encoder made is cut off although the encoder ended
// well (under Wine a closed console ends it so): its first frame is still
// the zeroed place the encoder keeps for its info frame, written at its end,
// or there is no whole frame at all. A file that is no MP3 of the
// encoder's is not judged.
bool OutputCutOff(const QString& mp3);
