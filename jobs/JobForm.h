#pragma once

#include <QDialog>

// The job dialog: asks for each job's output name and tag before it is encoded.
class TJobForm : public QDialog
{
    Q_OBJECT
public:
    explicit TJobForm(QWidget* parent = nullptr);
};

extern TJobForm* JobForm;
