#pragma once

#include "ui/ProgramArgs.h"

#include <QString>
#include <QStringList>

// Windows only. For a selection of several files, Explorer runs the "Öffnen
// mit" command once per file, nearly at once. The first of these starts
// collects: for a short quiet period it takes the names the others hand it
// (as a message-only window of a per-user name, the hand-over serialized by a
// mutex of the same name), then runs one batch over them all. The others end
// without touching the encoder or the preset file. A collector that does not
// answer in time is passed by: the start then runs on its own.

struct TOpenWithTimes
{
    int QuietMs = 500; // collection ends this long after the last arrival ...
    int MostMs = 3000; // ... or this long after it began
    int SendMs = 2000; // a hand-over that takes longer has failed
    int LockMs = 5000; // waiting for another start's hand-over
};

struct TOpenWithResult
{
    bool HandedOver = false; // the names went to a collecting start: end with status 0
    QStringList Names; // otherwise the batch: the own names first, then the others' as they came
};

// "FerloOpenWith-USER": one collector per user and session.
QString DefaultOpenWithChannel();

// Hands names over to the channel's collector, or becomes it and collects.
TOpenWithResult HandOverOpenWith(const QStringList& names,
                                 const QString& channel = DefaultOpenWithChannel(),
                                 const TOpenWithTimes& times = {});

// main()'s step for a --program-folder start with files: false when they went
// to another start; else args holds the whole batch.
bool JoinOpenWithBatch(TProgramArgs& args);
