#pragma once

#include <QMessageBox>
#include <QString>

class QWidget;

// The program's own message boxes: titled "Ferlo", the text shown as plain
// text, each "\r" in it breaking the line, the buttons captioned in German.
void ShowMessage(QWidget* parent, const QString& text,
                 QMessageBox::Icon icon = QMessageBox::NoIcon);

// A question with "Ja" and "Nein"; only "Ja" consents, any other way of
// closing the box refuses.
bool Confirm(QWidget* parent, const QString& question);
