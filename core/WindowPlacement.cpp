#include "core/WindowPlacement.h"

#include <QEvent>
#include <QGuiApplication>
#include <QMargins>
#include <QScreen>
#include <QTimer>
#include <QVariant>
#include <QWidget>
#include <QWindow>

namespace {

const char PlaceProperty[] = "ferloPlace";

QMargins FrameMargins(const QWidget* w)
{
    const QRect frame = w->frameGeometry();
    const QRect client = w->geometry();
    return QMargins(client.left() - frame.left(), client.top() - frame.top(),
                    frame.right() - client.right(), frame.bottom() - client.bottom());
}

// Positions go to the window system as the client area's, which the window
// manager keeps exactly (the frame's position would depend on a frame not
// yet known).
void PlaceClientAt(QWidget* w, const QPoint& client)
{
    if (QWindow* handle = w->windowHandle())
        handle->setPosition(client);
    else
        w->move(client);
}

class TCentred : public QObject
{
public:
    explicit TCentred(QWidget* w) : QObject(w), m_w(w)
    {
        w->installEventFilter(this);
        m_poll.setInterval(FramePollMs);
        connect(&m_poll, &QTimer::timeout, this, [this] { LookAtFrame(); });
    }

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Show) {
            Centre(m_known);
            m_polls = 0;
            m_poll.start();
        } else if (e->type() == QEvent::Hide) {
            m_poll.stop();
        }
        return false;
    }

private:
    // The frame arrives a little after the window is mapped, without an
    // event of the window's own.
    void LookAtFrame()
    {
        const QMargins margins = FrameMargins(m_w);
        if (!margins.isNull() && margins != m_known) {
            m_known = margins;
            Centre(margins);
        }
        if (!margins.isNull() || ++m_polls >= FramePolls)
            m_poll.stop();
    }

    void Centre(const QMargins& frame)
    {
        const QScreen* s = m_w->screen();
        if (!s)
            return;
        const QSize outer = m_w->size().grownBy(frame);
        const QPoint frameTopLeft =
            s->geometry().center() + QPoint(1, 1) - QPoint(outer.width() / 2, outer.height() / 2);
        PlaceClientAt(m_w, frameTopLeft + QPoint(frame.left(), frame.top()));
        // Placed: a dialog would otherwise put itself where it thinks best.
        m_w->setAttribute(Qt::WA_Moved);
    }

    static constexpr int FramePollMs = 20;
    static constexpr int FramePolls = 100;

    QWidget* m_w;
    QMargins m_known;
    QTimer m_poll;
    int m_polls = 0;
};

} // namespace

bool OnWayland()
{
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

void KeepCentredOnScreen(QWidget* window)
{
    if (!OnWayland())
        new TCentred(window); // owned by the window
}

void HideKeepingPlace(QWidget* window)
{
    window->setProperty(PlaceProperty, window->geometry().topLeft());
    window->hide();
}

void ShowInPlace(QWidget* window)
{
    const QVariant place = window->property(PlaceProperty);
    if (place.isValid() && !OnWayland())
        PlaceClientAt(window, place.toPoint());
    window->show();
}
