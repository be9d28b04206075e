#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

// Answers the modal message boxes that come up while it lives, in order, with
// a real click on the given button (or by closing the box when the answer is
// NoButton), and records what each box showed.
class TBoxWatcher : public QObject
{
public:
    struct TBox
    {
        QString title, text;
        QMessageBox::Icon icon;
        QMessageBox::StandardButtons buttons;
        bool windowsVisible; // any other top-level window visible at that time
    };

    explicit TBoxWatcher(QList<QMessageBox::StandardButton> answers = {})
        : answers_(std::move(answers))
    {
        connect(&timer_, &QTimer::timeout, this, &TBoxWatcher::Check);
        timer_.start(5);
    }

    QList<TBox> seen;

private:
    void Check()
    {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || box->property("answered").toBool())
            return;
        box->setProperty("answered", true);
        bool others = false;
        for (const QWidget* w : QApplication::topLevelWidgets())
            others |= w != box && w->isVisible();
        seen.append({box->windowTitle(), box->text(), box->icon(), box->standardButtons(), others});
        const QMessageBox::StandardButton answer =
            answers_.isEmpty() ? QMessageBox::Ok : answers_.takeFirst();
        if (QAbstractButton* b = box->button(answer))
            QTest::mouseClick(b, Qt::LeftButton);
        else
            box->close();
    }

    QList<QMessageBox::StandardButton> answers_;
    QTimer timer_;
};
