#include "ui/ProgramArgs.h"

#include <QDir>
#include <QRegularExpression>
#include <QUrl>

#include <cstring>

namespace {

const QLatin1String HelpOption("--help");
const QLatin1String VersionOption("--version");
#ifdef Q_OS_WIN
const QLatin1String ProgramFolderOption("--program-folder");
#endif
const QLatin1String ParallelOption("--parallel");
const QLatin1String ParallelShort("-j");
const QLatin1String RecursiveOption("--recursive");
const QLatin1String RecursiveShort("-r");
const QLatin1String OutputDirOption("--output-dir");
const QLatin1String OutputDirShort("-o");

// --output-dir DIR, --output-dir=DIR, -o DIR or -oDIR; an empty DIR puts
// the MP3s beside their sources. False when the argument at i is none of
// these; else the folder, or the error, is in result.
bool TakeOutputDirOption(const QStringList& args, int& i, const QDir& dir, TProgramArgs& result)
{
    const QString& arg = args.at(i);
    QString folder;
    if (arg == OutputDirOption || arg == OutputDirShort) {
        if (i + 1 >= args.size()) {
            result.Action = TProgramArgs::Fail;
            result.Error = QStringLiteral("ferlo: %1 braucht einen Ordner").arg(arg);
            return true;
        }
        folder = args.at(++i);
    } else if (arg.startsWith(OutputDirOption + u'='))
        folder = arg.mid(OutputDirOption.size() + 1);
    else if (arg.startsWith(OutputDirShort) && !arg.startsWith(QLatin1String("--")))
        folder = arg.mid(OutputDirShort.size());
    else
        return false;
    result.OutputDirGiven = true;
    result.OutputDir =
        folder.isEmpty() ? QString()
                         : QDir::toNativeSeparators(QDir::cleanPath(dir.absoluteFilePath(folder)));
    return true;
}

// --parallel N, --parallel=N, -j N or -jN, N the runs at once from 0 up.
// False when the argument at i is none of these; else the number, or the
// error, is in result, and i is at the option's last argument.
bool TakeParallelOption(const QStringList& args, int& i, TProgramArgs& result)
{
    const QString& arg = args.at(i);
    static const QRegularExpression shortWithNumber(QStringLiteral("^-j[0-9]+$"));
    QString name, number;
    if (arg == ParallelOption || arg == ParallelShort) {
        name = arg;
        if (i + 1 < args.size())
            number = args.at(++i);
    } else if (arg.startsWith(ParallelOption + u'=')) {
        name = ParallelOption;
        number = arg.mid(name.size() + 1);
    } else if (shortWithNumber.match(arg).hasMatch()) {
        name = ParallelShort;
        number = arg.mid(name.size());
    } else
        return false;
    bool ok = false;
    const int n = number.toInt(&ok);
    if (ok && n >= 0 && !number.startsWith(u'+')) {
        result.ParallelRuns = n;
        return true;
    }
    result.Action = TProgramArgs::Fail;
    result.Error =
        QStringLiteral("ferlo: %1 braucht eine Zahl von 0 an (0 = alle Kerne)").arg(name);
    return true;
}

// "file:..." or "scheme://...": a name like "Track:1.wav" stays a file name.
bool LooksLikeUrl(const QString& arg)
{
    static const QRegularExpression url(QStringLiteral("^(file:|[A-Za-z][A-Za-z0-9+.-]+://)"),
                                        QRegularExpression::CaseInsensitiveOption);
    return url.match(arg).hasMatch();
}

} // namespace

TProgramArgs ParseProgramArgs(const QStringList& args, const QString& currentDir)
{
    TProgramArgs result;
    const QDir dir(currentDir);
    bool options = true;
    for (int i = 0; i < args.size(); ++i) {
        const QString& arg = args.at(i);
        if (options && arg == QLatin1String("--")) {
            options = false;
            continue;
        }
        if (options && arg.size() > 1 && arg.startsWith(u'-')) {
            if (TakeParallelOption(args, i, result) || TakeOutputDirOption(args, i, dir, result)) {
                if (result.Action == TProgramArgs::Fail)
                    return result;
                continue;
            }
            if (arg == RecursiveOption || arg == RecursiveShort) {
                result.Recursive = true;
                continue;
            }
            if (arg == HelpOption)
                result.Action = TProgramArgs::Help;
            else if (arg == VersionOption)
                result.Action = TProgramArgs::Version;
#ifdef Q_OS_WIN
            else if (arg == ProgramFolderOption) {
                result.InProgramFolder = true;
                continue;
            }
#endif
            else {
                result.Action = TProgramArgs::Fail;
                result.Error = QStringLiteral("ferlo: unbekannte Option „%1“").arg(arg);
            }
            return result;
        }
        if (LooksLikeUrl(arg)) {
            const QUrl url(arg);
            if (url.isLocalFile())
                result.Files << QDir::toNativeSeparators(url.toLocalFile());
            result.Names << (url.isLocalFile() ? result.Files.last() : arg);
            continue;
        }
        result.Files << QDir::toNativeSeparators(QDir::cleanPath(dir.absoluteFilePath(arg)));
        result.Names << result.Files.last();
    }
    return result;
}

QStringList WithoutQtOptions(int argc, const char* const* argv)
{
    enum TValue
    {
        NoValue,
        Value,       // the next argument, taken even where none follows
        ValueIfNext, // the option is Qt's only where a value follows
    };
    struct TQtOption
    {
        const char* Name;
        TValue Takes;
    };
    static const TQtOption QtOptions[] = {
        {"-platform", Value},
        {"-platformpluginpath", Value},
        {"-platformtheme", Value},
        {"-plugin", Value},
        {"-qwindowgeometry", Value},
        {"-qwindowtitle", Value},
        {"-qwindowicon", Value},
        {"-session", ValueIfNext},
        {"-style", ValueIfNext},
        {"-stylesheet", ValueIfNext},
        {"-qmljsdebugger", ValueIfNext},
        {"-reverse", NoValue},
        {"-testability", NoValue},
        {"-widgetcount", NoValue},
#ifndef Q_OS_WIN
        // Where X11 is the default platform, and those of the X11 platform.
        {"-geometry", Value},
        {"-title", Value},
        {"-icon", Value},
        {"-display", ValueIfNext},
        {"-name", ValueIfNext},
        {"-visual", ValueIfNext},
        {"-nograb", NoValue},
        {"-dograb", NoValue},
#endif
    };
    static const char* const WithEquals[] = {"-style=", "-stylesheet=", "-qmljsdebugger="};
    QStringList args;
    for (int i = 1; i < argc; ++i) {
        // Qt takes "--name" as "-name" too.
        const char* arg = argv[i];
        if (arg[0] == '-' && arg[1] == '-')
            ++arg;
        bool qt = false;
        for (const TQtOption& option : QtOptions) {
            if (std::strcmp(arg, option.Name) != 0 ||
                (option.Takes == ValueIfNext && i + 1 >= argc))
                continue;
            qt = true;
            if (option.Takes != NoValue)
                ++i;
            break;
        }
        for (const char* prefix : WithEquals)
            qt = qt || std::strncmp(arg, prefix, std::strlen(prefix)) == 0;
        if (!qt)
            args << QString::fromLocal8Bit(argv[i]);
    }
    return args;
}

TProgramArgs EarlyProgramArgs(int argc, const char* const* argv)
{
    return ParseProgramArgs(WithoutQtOptions(argc, argv), QDir::currentPath());
}

QString UsageLine()
{
    return QStringLiteral(
        "Aufruf: ferlo [--help | --version | [--parallel N] [-r] [-o ORDNER] [--] DATEI …]\n");
}

QString HelpText()
{
    return UsageLine() +
           QStringLiteral(
               "\n"
               "Ferlo ist ein grafisches Frontend für den MP3-Encoder LAME.\n"
               "Die genannten Dateien werden nach dem Start so behandelt, als hätte man\n"
               "sie auf das Fenster gezogen: Ferlo codiert sie mit den Einstellungen\n"
               "des Fensters, nacheinander oder mehrere gleichzeitig (Kontextmenü des\n"
               "Fensters: „Gleichzeitig codieren“). Relative Namen gelten im aktuellen Ordner,\n"
               "auch file://-Adressen werden angenommen. Namen, aus denen keine Datei\n"
               "zum Codieren wird, meldet Ferlo auf der Standardfehlerausgabe,\n"
               "eine Zeile für jeden.\n"
               "\n"
               "Dateien: WAVE, MPEG Layer I/II/III und Roh-PCM liest LAME selbst; FLAC,\n"
               "Ogg Vorbis und Opus, AIFF, Sun/NeXT AU, Sony Wave64, Apple CAF, MPEG-4\n"
               "(.m4a .m4b .mp4 .mov: AAC, Apple Lossless), AAC, Windows Media Audio (.wma\n"
               ".asf), Monkey's Audio (.ape), WavPack (.wv), Musepack (.mpc), True Audio\n"
               "(.tta), Matroska und WebM (.mka .mkv .webm), AC-3 (.ac3 .eac3), DTS und DSD\n"
               "(.dsf .dff) dekodiert Ferlo mit FFmpeg für LAME; aus Videodateien nimmt es die\n"
               "erste Tonspur. Beschädigte oder unvollständige Quellen werden gemeldet, ohne\n"
               "MP3. Die Tags der Quelldatei\n"
               "(Titel, Interpret, Album, Jahr, Genre, Nummern, Komponist, Kommentar, Cover)\n"
               "kommen mit ins MP3: als ID3v1-Tag, und als ID3v2-Tag, wo ID3v1 sie nicht fasst.\n"
               "\n"
               "Ordner: Mit „Ordner mit Unterordnern aufnehmen“ (Kontextmenü, -r) nimmt Ferlo\n"
               "aus einem Ordner alle Audiodateien mit, auch aus seinen Unterordnern: Ordner\n"
               "für Ordner, in natürlicher Reihenfolge („2“ vor „10“), ohne versteckte Dateien\n"
               "und Ordner; Verknüpfungen werden einmal verfolgt, Schleifen nicht. Ordner,\n"
               "die sich nicht lesen lassen, nennt der Bericht am Ende. Sonst bleibt ein\n"
               "Ordner unbeachtet.\n"
               "\n"
               "Ausgabe: Die MP3-Datei entsteht neben der Quelldatei, oder im „Ausgabeordner …“\n"
               "(Kontextmenü, -o): dort behalten Dateien aus einem Ordner ihren Pfad unter\n"
               "ihm (Musik/A/x.flac wird zu ORDNER/Musik/A/x.mp3), einzelne Dateien liegen\n"
               "direkt im Ordner; fehlende Ordner legt Ferlo an und kopiert das Cover eines\n"
               "Ordners (cover.*, folder.*, front.*, AlbumArt*Large.*) einmal mit. Würden\n"
               "zwei Dateien dieselbe Ausgabe ergeben (x.flac und x.wav), behält die erste\n"
               "den Namen und die weiteren heißen x (2).mp3, x (3).mp3 usw.\n"
               "\n"
               "  --help     diese Hilfe zeigen und beenden\n"
               "  --version  die Version zeigen und beenden\n"
               "  --parallel N, -j N\n"
               "             bei diesem Start N Dateien gleichzeitig codieren (0 = eine je\n"
               "             Prozessorkern, 1 = nacheinander); Ferlo389.ini bleibt, wie sie ist\n"
               "  -r, --recursive\n"
               "             bei diesem Start Ordner mit ihren Unterordnern aufnehmen\n"
               "  -o ORDNER, --output-dir ORDNER\n"
               "             bei diesem Start die MP3-Dateien in ORDNER schreiben (leer:\n"
               "             neben die Quelldatei); Ferlo389.ini bleibt, wie sie ist\n"
               "  --         alles Weitere sind Dateinamen\n"
#ifdef Q_OS_WIN
               "  --program-folder\n"
               "             im Ordner von ferlo.exe arbeiten (LAME.exe, Ferlo389.ini),\n"
               "             wie die Verknüpfung im Startmenü; so startet „Öffnen mit“\n"
#endif
               "\n"
               "Im Fenster wählt Strg+O Dateien aus (und Ordner, wenn sie aufgenommen\n"
               "werden: „Ordner übernehmen“), F1 öffnet das Info-Fenster.\n"
               "Die Einstellungen stehen in Ferlo389.ini im aktuellen Ordner.\n");
}

QString VersionText()
{
    return QStringLiteral(
               "Ferlo %1 (Ferlo/389)\n"
               "Lizenz: GPL-3.0-or-later. Dies ist freie Software, ohne jede Garantie.\n")
        .arg(QStringLiteral(FERLO_VERSION));
}

QStringList SkipLines(const TProgramArgs& args, bool includeFolders)
{
    QStringList lines;
    int file = 0; // Files is Names without the other URLs, in the same order
    for (const QString& name : args.Names) {
        if (file >= args.Files.size() || args.Files.at(file) != name) {
            lines << QStringLiteral("ferlo: %1: keine lokale Datei").arg(name);
            continue;
        }
        ++file;
        switch (JobSkipOf(name)) {
        case TJobSkip::None:
            break;
        case TJobSkip::Missing:
            lines << QStringLiteral("ferlo: %1: Datei nicht gefunden").arg(name);
            break;
        case TJobSkip::Folder:
            // Its files are taken, or the report names it as unreadable.
            if (!includeFolders)
                lines << QStringLiteral("ferlo: %1: ist ein Ordner").arg(name);
            break;
        case TJobSkip::Format:
            lines << QStringLiteral("ferlo: %1: kein bekanntes Format").arg(name);
            break;
        }
    }
    return lines;
}
