#include "presets/GeneralOptions.h"

#include "encoder/ParallelRuns.h"
#include "presets/IniFile.h"

const QString ParallelRunsKey = QStringLiteral("ParallelRuns");

int ReadParallelRuns(const IniFile& file, const QString& section)
{
    return ParallelRunsOf(file.ReadInteger(section, ParallelRunsKey, 1));
}
