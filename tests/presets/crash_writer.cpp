// Writes presets in an endless loop for the crash-safety test, which kills it.
// After each operation has returned it reports the operation's number on stdout.
#include "CrashModel.h"
#include "presets/PresetSection.h"

#include <QCoreApplication>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 3)
        return 2;
    IniFile file(QString::fromLocal8Bit(argv[1]));
    for (int k = atoi(argv[2]);; ++k) {
        if (CrashModel::IsErase(k))
            file.EraseSection(CrashModel::Name(k));
        else
            WritePresetSection(file, CrashModel::Settings(k), CrashModel::Name(k));
        if (std::printf("%d\n", k) < 0 || std::fflush(stdout) != 0)
            return 1;
    }
}
