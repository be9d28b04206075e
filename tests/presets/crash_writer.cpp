// Writes presets in an endless loop for the crash-safety test, which kills it.
// After each operation has returned it reports the operation's number on stdout.
#include "CrashModel.h"
#include "presets/PresetSection.h"

#include <QByteArray>
#include <QCoreApplication>
#include <unistd.h>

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
        const QByteArray line = QByteArray::number(k) + '\n';
        if (::write(1, line.constData(), size_t(line.size())) != line.size())
            return 1;
    }
}
