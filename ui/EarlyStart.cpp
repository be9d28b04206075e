#include "ui/EarlyStart.h"

#include "encoder/EarlyRun.h"
#include "encoder/EncoderProcess.h"
#include "encoder/RunChecks.h"
#include "jobs/FileDrop.h"
#include "jobs/FolderScan.h"
#include "jobs/OverwriteQuestion.h"
#include "presets/GeneralOptions.h"
#include "presets/IniFile.h"
#include "tags/JobTags.h"
#include "ui/DropReader.h"
#include "ui/FolderOptions.h"
#include "ui/MainForm.h"

#include <QDir>

#include <clocale>
#include <exception>

TEarlyStart DecideEarlyStart(const TProgramArgs& args, const QString& currentDir)
{
    TEarlyStart e;
    const auto refuse = [&e](const char* why) {
        e.Refusal = QString::fromLatin1(why);
        return e;
    };
    if (args.Action != TProgramArgs::Run)
        return refuse("no run asked for");
    if (args.Files.size() != 1 || args.Names.size() != 1)
        return refuse("not one file");
    // Without an encoder the start warns first and runs nothing.
    const TEncoderChoice encoder = ChooseEncoder(currentDir);
    if (!encoder.Found)
        return refuse("no encoder");
    e.EncoderPath = encoder.Path;
    try {
        // The main window's start reads the same file by the same name.
        const IniFile file(QDir(currentDir).filePath(QString::fromLatin1(PresetFileName)));
        if (ReadAddID3Tags(file))
            return refuse("job dialog");
        const TStartFolderOptions folders = StartFolderOptions(file, GeneralSection, args.Recursive,
                                                               args.OutputDirGiven, args.OutputDir);
        // The names that give no job have their lines first.
        if (!SkipLines(args, folders.IncludeFolders).isEmpty())
            return refuse("a name gives no job");
        if (HasFolderToRead(args.Files, folders.IncludeFolders))
            return refuse("a folder to read");
        const TDropScan scan = ExpandDrop(args.Files, false);
        // Their message box comes before the batch.
        if (!scan.Unspellable.isEmpty() || !scan.Unreadable.isEmpty())
            return refuse("a name that cannot be read");
        std::vector<TJob> jobs = MakeJobs(scan.Files, folders.OutputFolder);
        if (jobs.size() != 1)
            return refuse("not one job");
        if (RunsDecoded(jobs[0].Format))
            return refuse("decoded");
        // The question before overwriting comes first.
        if (!ExistingOutputs(jobs, 0, 1).empty())
            return refuse("output there");
        TakeSourceTags(jobs[0]);
        if (!RefusalBeforeRun(jobs[0]).isEmpty())
            return refuse("refused before its run");
        e.Settings = ReadLastSettings(file);
        if (!SettingsInRange(e.Settings))
            return refuse("settings out of range");
        e.Job = jobs[0];
    } catch (const std::exception&) {
        return refuse("preset file");
    }
    return e;
}

bool StartFirstRunEarly(const TProgramArgs& args)
{
    // As the application object will set it: the encoder's locale follows it.
    std::setlocale(LC_ALL, "");
    const TEarlyStart e = DecideEarlyStart(args, QDir::currentPath());
    return e.Refusal.isEmpty() && StartEarlyRun(e.Settings, e.Job, e.EncoderPath);
}
