#include "ui/FerloApplication.h"
#include "ui/Program.h"

// No command-line options: argc and argv go to Qt only.
int main(int argc, char** argv)
{
    // The application object comes first: fonts, widgets and the encoder's
    // console windows all need it, and it outlives them.
    TFerloApplication app(argc, argv);
    return RunProgram();
}
