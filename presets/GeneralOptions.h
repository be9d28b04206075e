#pragma once

#include <QString>

class IniFile;

// The general option "how many encoder runs at once" as the preset file
// holds it; other programs reading the file pass over the key.
extern const QString ParallelRunsKey;

// Its value in that section: 1 when the key is missing, empty, not number
// text or below 0; otherwise the number (0 = one run per processor core).
int ReadParallelRuns(const IniFile& file, const QString& section);
