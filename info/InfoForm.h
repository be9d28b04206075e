#pragma once

#include <QDialog>

// The info window: about the program and where the encoder comes from.
class TInfoForm : public QDialog
{
    Q_OBJECT
public:
    explicit TInfoForm(QWidget* parent = nullptr);
};

extern TInfoForm* InfoForm;
