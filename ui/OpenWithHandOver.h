#pragma once

#include "ui/ProgramArgs.h"

#include <QString>
#include <QStringList>

#include <memory>

// Windows only. For a selection of several files, Explorer runs the "Öffnen
// mit" command once per file, nearly at once. The first of these starts
// collects: it takes the names the others hand it (as a message-only window
// of a per-user name, on a thread of its own, the hand-overs serialized by a
// mutex of the same name), then runs one batch over them all. The others end
// without touching the encoder or the preset file.
//
// A start is slow (the program's libraries, the application object), and on
// a busy machine the starts of one selection arrive seconds apart. So each
// start says it is coming as soon as main() runs, before that slow part, and
// the collector, which also collects while its own start-up goes on, waits
// until every start that said so has handed over or ended. Only starts not
// yet that far are met by a quiet period. A collector that does not answer
// in time is passed by: the start then runs on its own.

struct TOpenWithTimes
{
    // Collection ends this long after the last arrival (or the end of the own
    // start-up) once every start that said it is coming has handed over ...
    int QuietMs = 500;
    // ... and, with such a start still missing but alive, this long after the
    // last arrival: only a start that hangs between the two steps meets it.
    int MostMs = 30000;
    int SendMs = 2000; // a message to the collector that takes longer has failed
    int LockMs = 5000; // waiting for another start's hand-over
};

struct TOpenWithResult
{
    bool HandedOver = false; // the names went to a collecting start: end with status 0
    QStringList Names; // otherwise the batch: the own names first, then the others' as they came
};

// "FerloOpenWith-USER": one collector per user and session.
QString DefaultOpenWithChannel();

// One start of a selection, from the moment it says it is coming (the
// constructor: it becomes the collector or tells the collector there is) to
// its hand-over. One object per thread; HandOver at most once.
class TOpenWithStart
{
public:
    explicit TOpenWithStart(const QString& channel = DefaultOpenWithChannel(),
                            const TOpenWithTimes& times = {});
    ~TOpenWithStart();
    TOpenWithStart(const TOpenWithStart&) = delete;
    TOpenWithStart& operator=(const TOpenWithStart&) = delete;

    // Hands the names to the collector, or, being it, ends the collection.
    TOpenWithResult HandOver(const QStringList& names);

    struct TPrivate;

private:
    std::unique_ptr<TPrivate> D;
};

// Says it is coming and hands over at once.
TOpenWithResult HandOverOpenWith(const QStringList& names,
                                 const QString& channel = DefaultOpenWithChannel(),
                                 const TOpenWithTimes& times = {});

// main()'s step for a --program-folder start with files: false when they went
// to another start; else args holds the whole batch.
bool JoinOpenWithBatch(TProgramArgs& args, TOpenWithStart& start);
