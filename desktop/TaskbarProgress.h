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

    // share: 0 to 1; left: the files not yet done. Only a change that shows
    // (a step of the bar, another count) goes out: the desktop hears of a
    // batch a bounded number of times, however often its window refreshes.
    void Show(double share, int left);
    void Clear();

    // The step of the bar that the desktop is told of: 0 to Steps.
    static constexpr int Steps = 100;

private:
    // Whether share and left show something that the last update did not.
    bool Changed(double share, int left);

    QWidget* m_window;
    bool m_shown = false;
    int m_step = -1, m_left = -1; // as last sent
    void* m_list = nullptr;       // Windows: the ITaskbarList3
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
