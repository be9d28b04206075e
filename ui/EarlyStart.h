#pragma once

#include "core/Job.h"
#include "encoder/EncoderSettings.h"
#include "ui/ProgramArgs.h"

#include <QString>

// A start with one file on the command line spends most of its time before
// the first run on the application object, the fonts and the main window.
// Where the batch's first run is certain to be the same, it is started from
// main() before any of them exists, and the batch's run for that job takes
// it over (encoder/EarlyRun.h). Not on Windows.

// What a start's first run would be, worked out from the command line and
// the preset file alone, as the normal start works it out.
struct TEarlyStart
{
    // Why the run is left to the normal start; empty: it may start now.
    QString Refusal;
    TJob Job; // as its run takes it, the source's tags in
    TEncoderSettings Settings;
    QString EncoderPath;
};

// currentDir: the working folder, where the encoder and the preset file are
// looked for. Opens no file for writing; reads the source's tags.
TEarlyStart DecideEarlyStart(const TProgramArgs& args, const QString& currentDir);

// From main(), before the application object: the first run started where
// DecideEarlyStart allows it. True when it runs.
bool StartFirstRunEarly(const TProgramArgs& args);
