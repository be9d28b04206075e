#include "encoder/ParallelRuns.h"

#include <QThread>

#include <algorithm>

int ParallelRuns = 1;

int ParallelRunsOf(int number)
{
    return number < 0 ? 1 : number;
}

int RunSlotsOf(int parallelRuns)
{
    return parallelRuns == 0 ? ProcessorCores() : std::max(1, parallelRuns);
}

int ProcessorCores()
{
    return std::max(1, QThread::idealThreadCount());
}
