#include "desktop/TaskbarProgress.h"

#include <QCoreApplication>
#include <QWidget>
#include <algorithm>

#ifdef Q_OS_WIN
#include "desktop/WindowsApi.h"

#include <QApplication>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QTimer>
#include <shobjidl.h>
#else
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QFileInfo>
#include <QHash>
#include <QVariantMap>
#include <optional>
#endif

bool TTaskbarProgress::Changed(double share, int left)
{
    const int step = int(std::clamp(share, 0.0, 1.0) * Steps + 0.5);
    if (m_shown && step == m_step && left == m_left)
        return false;
    m_step = step;
    m_left = left;
    return true;
}

QString LauncherAppUri()
{
    return QStringLiteral("application://ferlo.desktop");
}

#ifndef Q_OS_WIN

bool SessionBusThere()
{
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return true;
    // Where libdbus looks next, before it would start a bus of its own.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !runtime.isEmpty() && QFileInfo(runtime + QLatin1String("/bus")).exists();
}

namespace {

// Asked once: a bus that is not there at the first update is not tried
// again at every one.
std::optional<QDBusConnection> Bus()
{
    static const bool there = SessionBusThere() && QDBusConnection::sessionBus().isConnected();
    if (!there)
        return std::nullopt;
    return QDBusConnection::sessionBus();
}

void SendLauncherEntry(const QVariantMap& properties)
{
    const auto bus = Bus();
    if (!bus)
        return;
    QDBusMessage signal = QDBusMessage::createSignal(
        QStringLiteral("/com/canonical/unity/launcherentry/ferlo"),
        QStringLiteral("com.canonical.Unity.LauncherEntry"), QStringLiteral("Update"));
    signal << LauncherAppUri() << properties;
    bus->send(signal);
}

// The notifications on the screen, and what a click on each does.
class TNotices : public QObject
{
    Q_OBJECT

public:
    static TNotices& Get()
    {
        static TNotices* notices = new TNotices(QCoreApplication::instance());
        return *notices;
    }

    void Show(QDBusConnection bus, const QString& text, std::function<void()> clicked)
    {
        if (!m_listening) {
            const QString service = QStringLiteral("org.freedesktop.Notifications");
            const QString path = QStringLiteral("/org/freedesktop/Notifications");
            bus.connect(service, path, service, QStringLiteral("ActionInvoked"), this,
                        SLOT(ActionInvoked(uint, QString)));
            bus.connect(service, path, service, QStringLiteral("NotificationClosed"), this,
                        SLOT(Closed(uint, uint)));
            m_listening = true;
        }
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.Notifications"),
            QStringLiteral("/org/freedesktop/Notifications"),
            QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
        call << QStringLiteral("Ferlo") << uint(0) << QStringLiteral("ferlo")
             << QStringLiteral("Ferlo") << text
             << QStringList{QStringLiteral("default"), QStringLiteral("Bericht zeigen")}
             << QVariantMap{{QStringLiteral("desktop-entry"), QStringLiteral("ferlo")}} << int(-1);
        auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this,
                [this, watcher, clicked = std::move(clicked)] {
                    const QDBusPendingReply<uint> reply = *watcher;
                    if (!reply.isError())
                        m_clicked.insert(reply.value(), clicked);
                    watcher->deleteLater();
                });
    }

private slots:
    void ActionInvoked(uint id, const QString& action)
    {
        if (action != QLatin1String("default"))
            return;
        const std::function<void()> clicked = m_clicked.take(id);
        if (clicked)
            clicked();
    }
    void Closed(uint id, uint) { m_clicked.remove(id); }

private:
    using QObject::QObject;
    bool m_listening = false;
    QHash<uint, std::function<void()>> m_clicked;
};

} // namespace

TTaskbarProgress::TTaskbarProgress(QWidget* window) : m_window(window) {}

TTaskbarProgress::~TTaskbarProgress()
{
    Clear();
}

void TTaskbarProgress::Show(double share, int left)
{
    if (!Changed(share, left))
        return;
    m_shown = true;
    SendLauncherEntry({{QStringLiteral("progress"), std::clamp(share, 0.0, 1.0)},
                       {QStringLiteral("progress-visible"), true},
                       {QStringLiteral("count"), qint64(left)},
                       {QStringLiteral("count-visible"), left > 0}});
}

void TTaskbarProgress::Clear()
{
    if (!m_shown)
        return;
    m_shown = false;
    SendLauncherEntry(
        {{QStringLiteral("progress-visible"), false}, {QStringLiteral("count-visible"), false}});
}

void FlashTaskbarButton(QWidget*) {}

void ShowDesktopNotice(const QString& text, std::function<void()> clicked)
{
    if (const auto bus = Bus())
        TNotices::Get().Show(*bus, text, std::move(clicked));
}

#include "TaskbarProgress.moc"

#else // Windows

bool SessionBusThere()
{
    return false;
}

namespace {

ITaskbarList3* ShellTaskbar(void*& list)
{
    if (!list) {
        ITaskbarList3* created = nullptr;
        if (SUCCEEDED(::CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER,
                                         IID_ITaskbarList3, reinterpret_cast<void**>(&created)))) {
            if (SUCCEEDED(created->HrInit()))
                list = created;
            else
                created->Release();
        }
    }
    return static_cast<ITaskbarList3*>(list);
}

} // namespace

TTaskbarProgress::TTaskbarProgress(QWidget* window) : m_window(window) {}

TTaskbarProgress::~TTaskbarProgress()
{
    Clear();
    if (m_list)
        static_cast<ITaskbarList3*>(m_list)->Release();
}

void TTaskbarProgress::Show(double share, int)
{
    if (!m_window || !m_window->isVisible())
        return;
    ITaskbarList3* list = ShellTaskbar(m_list);
    if (!list || !Changed(share, 0))
        return;
    const HWND hwnd = HWND(m_window->winId());
    list->SetProgressState(hwnd, TBPF_NORMAL);
    constexpr ULONGLONG Scale = 1000;
    list->SetProgressValue(hwnd, ULONGLONG(std::clamp(share, 0.0, 1.0) * Scale), Scale);
    m_shown = true;
}

void TTaskbarProgress::Clear()
{
    if (!m_shown)
        return;
    m_shown = false;
    if (ITaskbarList3* list = ShellTaskbar(m_list); list && m_window)
        list->SetProgressState(HWND(m_window->winId()), TBPF_NOPROGRESS);
}

void FlashTaskbarButton(QWidget* window)
{
    if (!window || !window->isVisible())
        return;
    FLASHWINFO flash = {};
    flash.cbSize = sizeof(flash);
    flash.hwnd = HWND(window->winId());
    flash.dwFlags = FLASHW_TRAY | FLASHW_TIMERNOFG;
    ::FlashWindowEx(&flash);
}

void ShowDesktopNotice(const QString& text, std::function<void()> clicked)
{
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        return;
    // One icon for the balloon's time, gone after its click or a minute.
    static QPointer<QSystemTrayIcon> tray;
    delete tray;
    tray = new QSystemTrayIcon(QApplication::windowIcon(), qApp);
    tray->setToolTip(QStringLiteral("Ferlo"));
    QSystemTrayIcon* icon = tray;
    // The balloon goes after some seconds, the icon stays: a click on either
    // does the same.
    const auto open = [icon, clicked = std::move(clicked)] {
        if (clicked && icon->isVisible())
            clicked();
        icon->hide();
        icon->deleteLater();
    };
    QObject::connect(icon, &QSystemTrayIcon::messageClicked, icon, open);
    QObject::connect(
        icon, &QSystemTrayIcon::activated, icon, [open](QSystemTrayIcon::ActivationReason reason) {
            if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
                open();
        });
    QTimer::singleShot(60000, icon, &QObject::deleteLater);
    icon->show();
    icon->showMessage(QStringLiteral("Ferlo"), text, QSystemTrayIcon::Information);
}

#endif
