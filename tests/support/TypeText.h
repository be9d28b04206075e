#pragma once

#include <QApplication>
#include <QKeyEvent>
#include <QString>
#include <QWidget>

// Types the text into the widget key by key, each character as the keyboard
// sends it, umlauts and characters of any script too (QTest::keyClicks takes
// ASCII only).
inline void TypeText(QWidget* w, const QString& text)
{
    w->setFocus();
    QWidget* target = w->focusProxy() ? w->focusProxy() : w;
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(target, &press);
        QApplication::sendEvent(target, &release);
    }
}
