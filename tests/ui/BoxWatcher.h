#pragma once

#include "tests/support/ModalScript.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTest>

// Answers the message boxes that come up while it lives, in order, with a
// real click on the given button (closing the box when the answer is
// NoButton, and OK once the answers are used up), and records what each box
// showed.
class TBoxWatcher
{
public:
    struct TBox
    {
        QString title, text;
        QMessageBox::Icon icon;
        QMessageBox::StandardButtons buttons;
        bool windowsVisible;  // another top-level window was visible meanwhile
        QStringList captions; // of the buttons, in the order of their enum values
    };

    explicit TBoxWatcher(QList<QMessageBox::StandardButton> answers = {})
        : answers_(std::move(answers))
    {
        // More steps than any test brings up boxes.
        for (qsizetype i = 0; i < answers_.size() + 16; ++i)
            script_.Add([this](QWidget* w) { Answer(w); });
    }

    QList<TBox> seen;

private:
    void Answer(QWidget* w)
    {
        auto* box = qobject_cast<QMessageBox*>(w);
        if (!box) {
            w->close();
            return;
        }
        bool others = false;
        for (const QWidget* t : QApplication::topLevelWidgets())
            others |= t != box && t->isVisible();
        QStringList captions;
        for (uint b = QMessageBox::FirstButton; b <= QMessageBox::LastButton; b <<= 1)
            if (const QAbstractButton* button = box->button(QMessageBox::StandardButton(b)))
                captions << button->text();
        seen.append({box->windowTitle(), box->text(), box->icon(), box->standardButtons(), others,
                     captions});
        const QMessageBox::StandardButton answer =
            answers_.isEmpty() ? QMessageBox::Ok : answers_.takeFirst();
        if (QAbstractButton* b = box->button(answer))
            QTest::mouseClick(b, Qt::LeftButton);
        else
            box->close();
    }

    QList<QMessageBox::StandardButton> answers_;
    TModalScript script_;
};
