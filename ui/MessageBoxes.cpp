#include "ui/MessageBoxes.h"

namespace {

QMessageBox::StandardButton Ask(QWidget* parent, const QString& text, QMessageBox::Icon icon,
                                QMessageBox::StandardButtons buttons)
{
    QString shown = text;
    shown.replace(u'\r', u'\n');
    QMessageBox box(icon, QStringLiteral("Ferlo"), shown, buttons, parent);
    box.setTextFormat(Qt::PlainText); // a preset name is never markup
    return QMessageBox::StandardButton(box.exec());
}

} // namespace

void ShowMessage(QWidget* parent, const QString& text, QMessageBox::Icon icon)
{
    Ask(parent, text, icon, QMessageBox::Ok);
}

bool Confirm(QWidget* parent, const QString& question)
{
    return Ask(parent, question, QMessageBox::Question, QMessageBox::Yes | QMessageBox::No) ==
           QMessageBox::Yes;
}
