#pragma once

#include "core/Job.h"

#include <QStringList>
#include <cstddef>
#include <functional>
#include <vector>

class QWidget;

// The one question before runs that would replace files already there.
enum class TOverwriteAnswer
{
    Overwrite, // "Überschreiben": the runs go ahead
    Skip,      // "Überspringen": those jobs do not run
    Cancel     // "Abbrechen": nothing runs
};

// Positions in [first, end) of the jobs to be run whose output is a file
// already there or the output of a job before it; an output that is the
// input itself is left out (it is never written).
std::vector<size_t> ExistingOutputs(const std::vector<TJob>& jobs, size_t first, size_t end);

// The question for those outputs: at most ten names, then how many more.
QString OverwriteQuestionText(const QStringList& outputs);

// The answer applied to the jobs at those positions; false for Cancel.
bool ApplyOverwriteAnswer(std::vector<TJob>& jobs, const std::vector<size_t>& existing,
                          TOverwriteAnswer answer);

// The question box; any way of closing it but the two buttons is Cancel.
TOverwriteAnswer AskOverwrite(QWidget* parent, const QStringList& outputs);

// For the jobs in [first, end): asks, when any output is there, and applies
// the answer; false when the batch is to end.
bool ConfirmOverwrites(QWidget* parent, std::vector<TJob>& jobs, size_t first, size_t end);
