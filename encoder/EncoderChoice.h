#pragma once

#include <QString>

// Why an encoder in the working folder is not to be run, or empty when it
// may be: off Windows only a regular executable owned by the user or root
// and writable by nobody else is, since a folder of downloaded files may
// carry a program of that name. (On Windows the folder's encoder is run.)
QString EncoderDistrust(const QString& path);

// The line on standard error about the working folder's encoder: kept
// (distrust empty), or passed over with its reason for the one chosen
// (empty: none found).
QString EncoderChoiceLine(const QString& candidate, const QString& distrust, const QString& chosen);
void ReportEncoderChoice(const QString& candidate, const QString& distrust, const QString& chosen);
