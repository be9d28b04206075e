#pragma once

#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QWidget>
#include <QWindow>

// Drags the data over the target's window and drops it on the target's
// centre. The events go to the window, as the window system's do, so Qt
// itself picks the widget under the pointer that takes them. True if the
// drop was accepted.
inline bool DropAt(QWidget* target, const QMimeData* mime,
                   Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction)
{
    QWidget* top = target->window();
    QWindow* window = top->windowHandle();
    if (!window || !top->isVisible())
        return false;
    const QPoint pos = target->mapTo(top, target->rect().center());
    QDragEnterEvent enter(pos, actions, mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window, &enter);
    QDragMoveEvent move(pos, actions, mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window, &move);
    if (!enter.isAccepted() || !move.isAccepted()) {
        QDragLeaveEvent leave;
        QApplication::sendEvent(window, &leave);
        return false;
    }
    QDropEvent drop(QPointF(pos), actions, mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window, &drop);
    return drop.isAccepted();
}

inline bool DropFilesAt(QWidget* target, const QStringList& paths)
{
    QMimeData mime;
    QList<QUrl> urls;
    for (const QString& p : paths)
        urls << QUrl::fromLocalFile(p);
    mime.setUrls(urls);
    return DropAt(target, &mime);
}
