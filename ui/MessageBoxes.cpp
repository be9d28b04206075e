#include "ui/MessageBoxes.h"

#include <QAbstractButton>

#include <utility>

namespace {

QMessageBox::StandardButton Ask(QWidget* parent, const QString& text, QMessageBox::Icon icon,
                                QMessageBox::StandardButtons buttons)
{
    QString shown = text;
    shown.replace(u'\r', u'\n');
    QMessageBox box(icon, QStringLiteral("Ferlo"), shown, buttons, parent);
    box.setTextFormat(Qt::PlainText); // a preset name is never markup
    // German even where Qt's own translation is not installed.
    const std::pair<QMessageBox::StandardButton, const char*> texts[] = {
        {QMessageBox::Ok, "OK"}, {QMessageBox::Yes, "&Ja"}, {QMessageBox::No, "&Nein"}};
    for (const auto& [button, caption] : texts)
        if (QAbstractButton* b = box.button(button))
            b->setText(QString::fromLatin1(caption));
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
