// Not a test by itself: `qt_options ARG...` says whether the command line
// without Qt's own options, as the program reads it before its application
// object exists, is what Qt leaves of it. Status 0 when it is;
// tests/ui/check-command-line runs it over a table of command lines.
#include "ui/ProgramArgs.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    const QStringList early = WithoutQtOptions(argc, argv);
    QApplication app(argc, argv);
    const QStringList qt = QCoreApplication::arguments().mid(1);
    if (early == qt)
        return 0;
    std::fprintf(stderr, "read early: %s\nQt leaves:  %s\n",
                 qPrintable(early.join(QLatin1String(" | "))),
                 qPrintable(qt.join(QLatin1String(" | "))));
    return 1;
}
