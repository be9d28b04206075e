#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

// Windows-1252 as the preset file uses it. The five bytes that the code page
// leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to the C1 controls of the
// same number, as Windows does, so every byte sequence survives decoding and
// encoding unchanged.
QString DecodeWindows1252(const QByteArray& bytes);

// Characters the code page cannot hold become '?', one per character (a
// surrogate pair counts as one).
QByteArray EncodeWindows1252(const QString& text);
void AppendWindows1252(QByteArray& bytes, QStringView text);

// The text as it reads back after encoding: unchanged when it is representable.
QString Windows1252Representable(const QString& text);
