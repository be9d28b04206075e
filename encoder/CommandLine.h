#pragma once

#include "core/Job.h"
#include "encoder/EncoderSettings.h"

#include <QString>
#include <QStringList>
#include <vector>

// One argument of the encoder's command line. Quoted arguments (paths and ID3
// texts) are enclosed in double quotes in the argument text.
struct TCommandArg
{
    QString Text;
    bool Quoted = false;
};
using TCommandArgs = std::vector<TCommandArg>;

// The arguments for one job under the given settings, in command-line order.
TCommandArgs BuildCommandArgs(const TEncoderSettings& settings, const TJob& job);

// The argument text: every argument preceded by one blank, quoted ones in
// double quotes with embedded quotes escaped as the Windows C runtime expects.
QString RenderArgumentText(const TCommandArgs& args);

// The same arguments as the argv list a POSIX encoder receives, unquoted.
QStringList ArgumentList(const TCommandArgs& args);

// The argument text for a job under CurrentSettings. Begins with a blank.
QString BuildCommandLine(const TJob& job);

// hz / 1000 as plain decimal text with '.' as separator, whatever the locale.
QString FreqToKHz(uint16_t hz);
