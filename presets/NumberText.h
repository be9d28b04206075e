#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringView>
#include <cstdint>

// The one conversion of a text into a whole number (INI values, filter edits).
// Leading blanks are skipped; then an optional sign and decimal digits in the
// signed 32-bit range, or an unsigned "$", "x", "X", "0x", "0X" prefix and up
// to 32 bits of hex digits taken as a signed pattern. Nothing may follow.
// Returns false on failure; value then holds the value of the digits read
// before the conversion stopped (0 when there were none).
bool ParseNumberText(const QString& text, int32_t& value);
bool ParseNumberText(QStringView text, int32_t& value);
// The same for text in a one-byte encoding whose first 128 characters are ASCII.
bool ParseNumberText(QByteArrayView text, int32_t& value);
