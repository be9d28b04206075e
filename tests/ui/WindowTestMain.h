#pragma once

#include "encoder/EncoderProcess.h"
#include "ui/FerloApplication.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

// Runs the test class's slots under the program's application, in an empty
// current directory (the main window reads and writes its preset file
// there) and with an encoder found (else the window warns that there is
// none).
template <class TTest> int RunWindowTest(int argc, char** argv)
{
    TFerloApplication app(argc, argv);
    QTemporaryDir dir;
    if (!dir.isValid() || !QDir::setCurrent(dir.path()))
        return 1;
    EncoderFound = true;
    TTest test;
    return QTest::qExec(&test, argc, argv);
}
