#pragma once

// How many encoder runs go at once: 1 one after another (the default), 0
// one per processor core, N >= 2 at most N.
extern int ParallelRuns;

// The value a number from the preset file or the command line stands for:
// anything below 0 means the default, 1.
int ParallelRunsOf(int number);

// The most runs at once that a value of ParallelRuns allows: at least 1.
int RunSlotsOf(int parallelRuns);

// The processor cores that "all cores" means: at least 1.
int ProcessorCores();
