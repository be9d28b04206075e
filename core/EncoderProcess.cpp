#include "core/EncoderProcess.h"

QString EncoderPath;
bool EncoderFound = false;
QString CommandLine;
QString ConsoleTitle;

void InitEncoderCore() {}
void DoneEncoderCore() {}
void EncodeJob(const TJob&) {}
void EncodeAllJobs()
{
    for (int i = 0; i < JobCount; ++i)
        EncodeJob(Jobs[size_t(i)]);
}
