// Writes presets for the crash-safety and concurrency tests.
//   ini_crash_writer FILE FIRST               the crash model's operations from FIRST on, for ever
//   ini_crash_writer FILE FIRST COUNT PREFIX  COUNT presets PREFIX<k>, k from FIRST, then ends
// After each operation has returned it reports the operation's number on stdout.
#include "CrashModel.h"
#include "presets/PresetSection.h"

#include <QCoreApplication>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 3 && argc != 5)
        return 2;
    IniFile file(QString::fromLocal8Bit(argv[1]));
    const int first = atoi(argv[2]);
    const bool endless = argc == 3;
    const int count = endless ? 0 : atoi(argv[3]);
    const QString prefix = endless ? QString() : QString::fromLocal8Bit(argv[4]);
    for (int k = first; endless || k < first + count; ++k) {
        if (!endless)
            WritePresetSection(file, CrashModel::Settings(k), prefix + QString::number(k));
        else if (CrashModel::IsErase(k))
            file.EraseSection(CrashModel::Name(k));
        else
            WritePresetSection(file, CrashModel::Settings(k), CrashModel::Name(k));
        if (std::printf("%d\n", k) < 0 || std::fflush(stdout) != 0)
            return 1;
    }
    return 0;
}
