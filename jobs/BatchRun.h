#pragma once

#include "encoder/EncoderProcess.h"
#include "encoder/EncoderSettings.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

class QWidget;

// What the batch needs from the window the files were dropped on.
struct TBatchWindow
{
    QWidget* Window = nullptr; // parent of the failure report
    std::function<TEncoderSettings()> ReadSettings;
    bool QueryTags = false; // the job dialog before encoding ("Tags hinzufügen")
    bool QueryFirst = true; // all dialogs first, then all runs ("sofort")
    std::function<void()> Hide;
    std::function<void()> Show;
    QStringList UnreadFolders; // folders of the drop that could not be read, for the report
};

// The batch over Jobs: nothing without an encoder; otherwise the window's
// settings for every job, the window hidden, the dialogs and runs as the two
// ticks say, the window shown again however the batch ends, and then one
// report of the runs that failed.
// A batch of several jobs shows its progress in a window of its own; one
// that ran this long while none of Ferlo's windows was active ends with a
// desktop notification.
void RunJobs(const TBatchWindow& window);
extern double BatchNoticeSeconds; // 20

// The report's part on folders of the drop that could not be read.
QString UnreadFoldersText(const QStringList& folders);

// The report's part on files made without their source's cover.
QString CoverReportText(const QStringList& files);

// The report's text; empty when nothing failed.
QString FailureReportText(const std::vector<TRunFailure>& failures);
