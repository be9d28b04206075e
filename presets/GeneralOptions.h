#pragma once

#include "encoder/EncoderSettings.h"

#include <QString>

class IniFile;

// The general option "how many encoder runs at once" as the preset file
// holds it; other programs reading the file pass over the key.
extern const QString ParallelRunsKey;

// Its value in that section: 1 when the key is missing, empty, not number
// text or below 0; otherwise the number (0 = one run per processor core).
int ReadParallelRuns(const IniFile& file, const QString& section);

// "Ordner mit Unterordnern aufnehmen": read as the file's other truth values
// (number text, any number but 0 is on), off when missing.
extern const QString IncludeFoldersKey;
bool ReadIncludeFolders(const IniFile& file, const QString& section);

// The output folder, empty (beside the source) when missing. The file holds
// Windows-1252: a path that it cannot spell is kept as a file: URL, which
// reads back as the same path.
extern const QString OutputFolderKey;
QString ReadOutputFolder(const IniFile& file, const QString& section);
QString OutputFolderText(const QString& folder);
QString OutputFolderOfText(const QString& text);

// The sections and keys of what the main window restores at start and
// saves at exit.
extern const QString LastSettingsSection; // "*LastSettings"
extern const QString GeneralSection;      // "*General"
extern const QString LastPresetKey;
extern const QString AddID3TagsKey;        // "Tags hinzufügen"
extern const QString QueryBeforeEncodeKey; // "sofort"

// The settings a start puts into the controls: the last ones, or the
// default preset's where the file has none.
TEncoderSettings ReadLastSettings(const IniFile& file);
// "Tags hinzufügen" at start: off when missing.
bool ReadAddID3Tags(const IniFile& file);
