#include "desktop/WindowPlacement.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QMargins>
#include <QPointer>
#include <QScreen>
#include <QShortcut>
#include <QTimer>
#include <QVariant>
#include <QWidget>
#include <QWindow>

#include <vector>

namespace {

const char PlaceProperty[] = "ferloPlace";
const char FixedSizeProperty[] = "ferloFixedSize";
constexpr qint64 ExposeWaitMs = 2000;

QMargins FrameMargins(const QWidget* w)
{
    // The window system's own, read anew once the window manager has set
    // them: the widget's copy is brought up to date only by a move or resize
    // of the window, which need not come after the frame (a loaded machine).
    if (const QWindow* handle = w->windowHandle(); handle && handle->handle())
        return handle->frameMargins();
    const QRect frame = w->frameGeometry();
    const QRect client = w->geometry();
    return QMargins(client.left() - frame.left(), client.top() - frame.top(),
                    frame.right() - client.right(), frame.bottom() - client.bottom());
}

// Positions go to the window system as the client area's, which the window
// manager keeps exactly (the frame's position would depend on a frame not
// yet known). The widget gets it too: a window about to show takes the
// widget's geometry as it shows.
void PlaceClientAt(QWidget* w, const QPoint& client)
{
    w->setGeometry(QRect(client, w->size()));
    if (QWindow* handle = w->windowHandle())
        handle->setPosition(client);
}

class TCentred : public QObject
{
public:
    explicit TCentred(QWidget* w) : QObject(w), m_w(w)
    {
        w->installEventFilter(this);
        m_poll.setInterval(FramePollMs);
        connect(&m_poll, &QTimer::timeout, this, [this] {
            LookAtFrame();
            if (++m_polls >= FramePolls)
                m_poll.stop();
        });
    }

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Show) {
            // Where the window system draws the frame itself (Windows), it
            // is known before the window first shows: placed with it at
            // once, the window does not jump a moment after it appears.
            const QMargins margins = FrameMargins(m_w);
            if (!margins.isNull())
                m_known = margins;
            Centre(m_known);
            m_polls = 0;
            m_poll.start();
        } else if (e->type() == QEvent::Hide) {
            m_poll.stop();
        } else if ((e->type() == QEvent::Move || e->type() == QEvent::Resize) && m_w->isVisible()) {
            // The window manager's answer to a frame of its making: the
            // margins are read anew after it.
            LookAtFrame();
        }
        return false;
    }

private:
    // The frame arrives a little after the window is mapped, without an
    // event of the window's own. The first margins read need not be the
    // last: while the window manager is still putting the window into its
    // frame (a loaded machine) they may come out as if the window sat in the
    // frame's corner. Looked at for a while after each showing, and at each
    // move, the window is centred again whenever they change.
    void LookAtFrame()
    {
        const QMargins margins = FrameMargins(m_w);
        if (!margins.isNull() && margins != m_known) {
            m_known = margins;
            Centre(margins);
        }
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

// The application's event filter on Wayland: a window without a maximize
// button is brought back from maximized (or full screen) whenever the
// compositor puts it there; a fixed-size one is allowed any size meanwhile,
// so that the maximized configure can be obeyed, and then gets its own size
// back.
class TNoMaximize : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* o, QEvent* e) override
    {
        // A message box fixes its size anew whenever its text is laid out:
        // the window is looked at whenever it might have.
        const QEvent::Type t = e->type();
        if (t != QEvent::Show && t != QEvent::Resize && t != QEvent::WindowStateChange &&
            t != QEvent::LayoutRequest && t != QEvent::Paint)
            return false;
        auto* w = qobject_cast<QWidget*>(o);
        if (!w || !w->isWindow() || (w->windowFlags() & Qt::WindowMaximizeButtonHint))
            return false;
        if (w->minimumSize() == w->maximumSize()) {
            w->setProperty(FixedSizeProperty, w->size());
            w->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        }
        QPointer<QWidget> window(w);
        // Asked of the compositor through the window system's window: the
        // widget keeps the maximized size until the compositor has answered,
        // as it must.
        if (w->windowState() & Unwanted) {
            QTimer::singleShot(0, w, [window] {
                if (QWindow* handle = window ? window->windowHandle() : nullptr)
                    handle->setWindowStates(handle->windowStates() & ~Unwanted);
            });
            return false;
        }
        const QVariant fixed = w->property(FixedSizeProperty);
        if (fixed.isValid() && w->size() != fixed.toSize())
            QTimer::singleShot(0, w, [window, size = fixed.toSize()] {
                if (window && !(window->windowState() & Unwanted))
                    window->resize(size);
            });
        return false;
    }

private:
    static constexpr Qt::WindowStates Unwanted = Qt::WindowMaximized | Qt::WindowFullScreen;
};

// At most a moment, and no input meanwhile.
void WaitUntilExposed(QWidget* w)
{
    QEventLoop loop;
    QTimer poll;
    QElapsedTimer clock;
    clock.start();
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        const QWindow* handle = w->windowHandle();
        if ((handle && handle->isExposed()) || clock.elapsed() > ExposeWaitMs)
            loop.quit();
    });
    poll.start(10);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

// A window held out of the user's way while it stays mapped. Disabling the
// window itself would disable its child windows with it, the dialogs shown
// over it during a batch, and leave the user nothing to click: its own
// controls, shortcuts and actions go instead, and what input reaches the
// window itself (its free surface, keys not taken by a control) is dropped.
class TInert : public QObject
{
public:
    static void Hold(QWidget* window)
    {
        if (!Of(window))
            new TInert(window); // owned by the window until released
    }

    static void Release(QWidget* window) { delete Of(window); }

    static TInert* Of(const QWidget* window)
    {
        return dynamic_cast<TInert*>(
            window->findChild<QObject*>(QLatin1String(Name), Qt::FindDirectChildrenOnly));
    }

    ~TInert() override
    {
        for (const QPointer<QWidget>& w : m_widgets)
            if (w)
                w->setEnabled(true);
        for (const QPointer<QShortcut>& s : m_shortcuts)
            if (s)
                s->setEnabled(true);
        for (const QPointer<QAction>& a : m_actions)
            if (a)
                a->setEnabled(true);
    }

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        switch (e->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ContextMenu:
            return true;
        default:
            return false;
        }
    }

private:
    static constexpr char Name[] = "ferloInert";

    explicit TInert(QWidget* window) : QObject(window)
    {
        setObjectName(QLatin1String(Name));
        // Only what is enabled now, so that the rest stays as it was.
        for (QObject* o : window->children()) {
            if (auto* w = qobject_cast<QWidget*>(o); w && !w->isWindow() && w->isEnabled())
                m_widgets.emplace_back(w);
            else if (auto* s = qobject_cast<QShortcut*>(o); s && s->isEnabled())
                m_shortcuts.emplace_back(s);
            else if (auto* a = qobject_cast<QAction*>(o); a && a->isEnabled())
                m_actions.emplace_back(a);
        }
        for (QWidget* w : m_widgets)
            w->setEnabled(false);
        for (QShortcut* s : m_shortcuts)
            s->setEnabled(false);
        for (QAction* a : m_actions)
            a->setEnabled(false);
        window->installEventFilter(this);
    }

    std::vector<QPointer<QWidget>> m_widgets;
    std::vector<QPointer<QShortcut>> m_shortcuts;
    std::vector<QPointer<QAction>> m_actions;
};

} // namespace

bool WindowHeld(const QWidget* window)
{
    return TInert::Of(window) != nullptr;
}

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
    if (OnWayland()) {
        TInert::Hold(window);
        return;
    }
    // Never shown: it has no place yet, and gets the window manager's at its
    // first showing.
    if (!window->isVisible())
        return;
    window->setProperty(PlaceProperty, window->geometry().topLeft());
    window->hide();
}

void ShowInPlace(QWidget* window)
{
    if (OnWayland()) {
        TInert::Release(window);
        window->show();
        return;
    }
    const QVariant place = window->property(PlaceProperty);
    if (place.isValid()) {
        PlaceClientAt(window, place.toPoint());
        window->show();
        return;
    }
    // A first showing: a box shown over the window next is centred on where
    // the window manager has put it, once it has.
    const bool first = !window->isVisible();
    window->show();
    if (first)
        WaitUntilExposed(window);
}

void KeepFixedSizesOnWayland()
{
    if (OnWayland())
        qApp->installEventFilter(new TNoMaximize(qApp)); // owned by the application
}
