#include "jobs/FolderScan.h"
#include "ui/FerloApplication.h"
#include "ui/FolderOptions.h"
#include "ui/MainForm.h"
#include "ui/ParallelRunsMenu.h"
#include "ui/Program.h"
#include "ui/ProgramArgs.h"
#ifdef Q_OS_WIN
#include "ui/OpenWithHandOver.h"
#else
#include "encoder/EarlyRun.h"
#include "ui/EarlyStart.h"
#endif

#include <QDir>

#include <cstdio>
#include <memory>

namespace {

void Print(std::FILE* stream, const QString& text)
{
    std::fputs(text.toLocal8Bit().constData(), stream);
    std::fflush(stream);
}

// What --help, --version or a wrong option asks for: the text and the exit
// status.
int Answer(TProgramArgs::TAction action, const QString& error)
{
    if (action == TProgramArgs::Fail) {
        Print(stderr, error + u'\n' + UsageLine());
        return 2;
    }
    Print(stdout, action == TProgramArgs::Help ? HelpText() : VersionText());
    return 0;
}

} // namespace

// `ferlo [FILE...]`: the files are taken as a drop, before the window first shows.
int main(int argc, char** argv)
{
    // Before the application object, which needs a display.
    const TProgramArgs early = EarlyProgramArgs(argc, argv);
    if (early.Action != TProgramArgs::Run)
        return Answer(early.Action, early.Error);
#ifdef Q_OS_WIN
    // Explorer's starts for a selection of files: each says at once that it
    // is coming, before the slow start-up below, so that the first waits for it.
    std::unique_ptr<TOpenWithStart> openWith;
    if (early.InProgramFolder && !early.Names.isEmpty())
        openWith = std::make_unique<TOpenWithStart>();
#else
    // The first run of a start with one file, where nothing before it could
    // change it, starts now: the batch's run of its job takes it over. One
    // that no run took over goes with the program.
    StartFirstRunEarly(early);
    struct TEarlyRunEnd
    {
        ~TEarlyRunEnd() { DiscardEarlyRun(); }
    } const earlyRunEnd;
#endif

    // The application object comes first: fonts, widgets and the encoder's
    // console windows all need it, and it outlives them. It takes Qt's own
    // options out of the arguments.
    TFerloApplication app(argc, argv);
    TProgramArgs args = ParseProgramArgs(QCoreApplication::arguments().mid(1), QDir::currentPath());
    if (args.Action != TProgramArgs::Run)
        return Answer(args.Action, args.Error);
    ParallelRunsForStart = args.ParallelRuns;
    IncludeFoldersForStart = args.Recursive;
    OutputFolderGiven = args.OutputDirGiven;
    OutputFolderForStart = args.OutputDir;
#ifdef Q_OS_WIN
    // Explorer's starts for a selection of files: one batch in the first.
    if (openWith && !JoinOpenWithBatch(args, *openWith))
        return 0;
    openWith.reset();
    // Before anything reads the current folder; the files are full paths by now.
    if (args.InProgramFolder)
        QDir::setCurrent(QCoreApplication::applicationDirPath());
#endif

    if (args.Names.isEmpty())
        return RunProgram();
    return RunProgram([&args] {
        for (const QString& line : SkipLines(args, IncludeFolders))
            Print(stderr, line + u'\n');
        MainForm->TakeFiles(args.Files);
    });
}
