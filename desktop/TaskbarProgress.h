#pragma once

#include <QString>
#include <functional>

class QWidget;

// A batch's progress where the desktop shows a program's: on Windows the
// taskbar button of the window (ITaskbarList3), on Linux the launcher entry
// of Ferlo's desktop file (com.canonical.Unity.LauncherEntry over the
// session bus, which KDE Plasma's task manager and GNOME's docks show).
// Without a session bus nothing is sent and nothing waits.
class TTaskbarProgress
{
public:
    explicit TTaskbarProgress(QWidget* window);
    ~TTaskbarProgress(); // the progress goes away with it
    TTaskbarProgress(const TTaskbarProgress&) = delete;
    TTaskbarProgress& operator=(const TTaskbarProgress&) = delete;

    // share: 0 to 1; left: the files not yet done.
    void Show(double share, int left);
    void Clear();

private:
    QWidget* m_window;
    bool m_shown = false;
    void* m_list = nullptr; // Windows: the ITaskbarList3
};

// The window's taskbar button asks for attention until the window is next
// active (Windows); elsewhere nothing.
void FlashTaskbarButton(QWidget* window);

// A desktop notification of Ferlo's own: freedesktop's Notifications on
// Linux, the tray's balloon on Windows. A click on it (on Windows also on
// its tray icon) calls clicked, on the GUI thread. Nothing where the desktop
// has none.
void ShowDesktopNotice(const QString& text, std::function<void()> clicked);

// What the launcher entry names Ferlo by: its desktop file.
QString LauncherAppUri();

// Linux: a session bus is there to talk to. One is never started for the
// purpose (libdbus would start one of its own that outlives Ferlo).
bool SessionBusThere();
