#include "jobs/JobForm.h"

TJobForm* JobForm = nullptr;

TJobForm::TJobForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("JobForm"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setWindowTitle(QStringLiteral("Job-Einstellungen"));
    setFixedSize(325, 307);
}
