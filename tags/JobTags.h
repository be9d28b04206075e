#pragma once

struct TJob;
struct TSourceTags;

// The source's own tags into the job: AddTag when it has any field, a
// genre outside the list kept by name. A job without tags stays as it is.
void ApplySourceTags(TJob& job, const TSourceTags& tags);

// A job made without its source's tags (SourceTagsPending) gets them now,
// read from the file; any other job is left as it is. Safe off the GUI
// thread for a job of its own.
void TakeSourceTags(TJob& job);
