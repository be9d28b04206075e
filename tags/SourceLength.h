#pragma once

#include <QString>

// How long the source plays, in seconds, from its header as TagLib reads it
// (no decoding); 0 where that is not known (raw samples, a file TagLib
// cannot open). Safe to call off the GUI thread.
double SourceSeconds(const QString& path);
