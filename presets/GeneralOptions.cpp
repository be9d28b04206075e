#include "presets/GeneralOptions.h"

#include "encoder/ParallelRuns.h"
#include "presets/IniFile.h"
#include "presets/PresetSection.h"
#include "presets/Windows1252.h"

#include <QDir>
#include <QUrl>

const QString ParallelRunsKey = QStringLiteral("ParallelRuns");
const QString IncludeFoldersKey = QStringLiteral("IncludeFolders");
const QString OutputFolderKey = QStringLiteral("OutputFolder");
const QString LastSettingsSection = QStringLiteral("*LastSettings");
const QString GeneralSection = QStringLiteral("*General");
const QString LastPresetKey = QStringLiteral("LastPreset");
const QString AddID3TagsKey = QStringLiteral("AddID3Tags");
const QString QueryBeforeEncodeKey = QStringLiteral("QueryBeforeEncode");

TEncoderSettings ReadLastSettings(const IniFile& file)
{
    return file.SectionExists(LastSettingsSection) ? ReadPresetSection(file, LastSettingsSection)
                                                   : DefaultPreset.Settings;
}

bool ReadAddID3Tags(const IniFile& file)
{
    return file.ReadBool(GeneralSection, AddID3TagsKey, false);
}

int ReadParallelRuns(const IniFile& file, const QString& section)
{
    return ParallelRunsOf(file.ReadInteger(section, ParallelRunsKey, 1));
}

bool ReadIncludeFolders(const IniFile& file, const QString& section)
{
    return file.ReadBool(section, IncludeFoldersKey, false);
}

QString ReadOutputFolder(const IniFile& file, const QString& section)
{
    return OutputFolderOfText(file.ReadString(section, OutputFolderKey, QString()));
}

QString OutputFolderText(const QString& folder)
{
    if (folder.isEmpty() || Windows1252Representable(folder) == folder)
        return folder;
    return QString::fromLatin1(QUrl::fromLocalFile(QDir::fromNativeSeparators(folder)).toEncoded());
}

QString OutputFolderOfText(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.startsWith(QLatin1String("file:"), Qt::CaseInsensitive)) {
        const QUrl url = QUrl::fromEncoded(trimmed.toLatin1());
        if (url.isLocalFile())
            return QDir::toNativeSeparators(url.toLocalFile());
    }
    return trimmed.isEmpty() ? QString() : QDir::toNativeSeparators(trimmed);
}
