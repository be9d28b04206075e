/*
 * Starts one QApplication for the whole run and hands three test runners, keyed by class name, to
 * RunTestClasses, whose result becomes the exit code.
 */
#include "tests/support/TestClasses.h"

#include <QApplication>

int RunLogoTests(int argc, char** argv);
int RunRtfTests(int argc, char** argv);
int RunInfoFormTests(int argc, char** argv);

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    return RunTestClasses(argc, argv,
                          {
                              {"TestLogo", RunLogoTests},
                              {"TestRtf", RunRtfTests},
                              {"TestInfoForm", RunInfoFormTests},
                          });
}
