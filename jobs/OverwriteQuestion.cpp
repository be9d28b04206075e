#include "jobs/OverwriteQuestion.h"

#include "encoder/RunChecks.h"

#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QSet>

namespace {

constexpr int NamesShown = 10;

} // namespace

std::vector<size_t> ExistingOutputs(const std::vector<TJob>& jobs, size_t first, size_t end)
{
    std::vector<size_t> existing;
    // Outputs of the jobs before: one named in the job dialog like an
    // earlier job's would replace that job's file.
    QSet<QString> earlier;
    const auto key = [](const QString& path) {
        return QDir::cleanPath(QDir::fromNativeSeparators(path)).toCaseFolded();
    };
    for (size_t i = 0; i < end && i < jobs.size(); ++i) {
        const TJob& job = jobs[i];
        if (!job.DoIt)
            continue;
        const bool twice = earlier.contains(key(job.OutFile));
        earlier.insert(key(job.OutFile));
        if (i >= first && (twice || QFileInfo(job.OutFile).isFile()) && !OutputIsInput(job))
            existing.push_back(i);
    }
    return existing;
}

QString OverwriteQuestionText(const QStringList& outputs)
{
    QString text =
        outputs.size() == 1
            ? QStringLiteral("Diese Ausgabedatei gibt es schon:\n")
            : QStringLiteral("Diese %1 Ausgabedateien gibt es schon:\n").arg(outputs.size());
    for (int i = 0; i < outputs.size() && i < NamesShown; ++i)
        text += u'\n' + outputs[i];
    if (outputs.size() > NamesShown)
        text += QStringLiteral("\nund %1 weitere").arg(outputs.size() - NamesShown);
    text += outputs.size() == 1 ? QStringLiteral("\n\nSoll sie überschrieben werden?")
                                : QStringLiteral("\n\nSollen sie überschrieben werden?");
    return text;
}

bool ApplyOverwriteAnswer(std::vector<TJob>& jobs, const std::vector<size_t>& existing,
                          TOverwriteAnswer answer)
{
    if (answer == TOverwriteAnswer::Cancel)
        return false;
    if (answer == TOverwriteAnswer::Skip)
        for (size_t i : existing)
            if (i < jobs.size())
                jobs[i].DoIt = false;
    return true;
}

TOverwriteAnswer AskOverwrite(QWidget* parent, const QStringList& outputs)
{
    QMessageBox box(QMessageBox::Question, QStringLiteral("Ferlo"), OverwriteQuestionText(outputs),
                    QMessageBox::NoButton, parent);
    box.setObjectName(QStringLiteral("OverwriteQuestion"));
    box.setTextFormat(Qt::PlainText);
    QPushButton* overwrite =
        box.addButton(QStringLiteral("Überschreiben"), QMessageBox::DestructiveRole);
    QPushButton* skip = box.addButton(QStringLiteral("Überspringen"), QMessageBox::AcceptRole);
    QPushButton* cancel = box.addButton(QStringLiteral("Abbrechen"), QMessageBox::RejectRole);
    overwrite->setObjectName(QStringLiteral("BOverwrite"));
    skip->setObjectName(QStringLiteral("BSkip"));
    cancel->setObjectName(QStringLiteral("BCancel"));
    box.setDefaultButton(skip);
    box.setEscapeButton(cancel);
    box.exec();
    if (box.clickedButton() == overwrite)
        return TOverwriteAnswer::Overwrite;
    if (box.clickedButton() == skip)
        return TOverwriteAnswer::Skip;
    return TOverwriteAnswer::Cancel;
}

bool ConfirmOverwrites(QWidget* parent, std::vector<TJob>& jobs, size_t first, size_t end)
{
    const std::vector<size_t> existing = ExistingOutputs(jobs, first, end);
    if (existing.empty())
        return true;
    QStringList names;
    for (size_t i : existing)
        names << jobs[i].OutFile;
    return ApplyOverwriteAnswer(jobs, existing, AskOverwrite(parent, names));
}
