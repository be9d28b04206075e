#include "console/ConsoleLook.h"

#include "console/ConsoleHost.h"

#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QTimer>
#include <QtGlobal>

namespace {

// A console comes up within a moment of its program's start; one that has
// none after this long is left as it is.
constexpr int TryEveryMs = 10;
constexpr int Tries = 300;
// How long a dressed console is kept in the middle while it takes its size.
constexpr int SettleTries = 50;

// The program's icon at the system's two sizes, made once and kept: the
// console windows of the runs show them for as long as they are up.
HICON ProgramIcon(int metric)
{
    const QIcon icon = QGuiApplication::windowIcon();
    if (icon.isNull())
        return nullptr;
    const int size = ::GetSystemMetrics(metric);
    return icon.pixmap(size, size).toImage().toHICON();
}

// Ferlo's own standard handles, which attaching to a console may replace
// (a program started without any gets the console's): put back afterwards,
// so that no later write goes to a handle freed with the console.
class TStdHandles
{
public:
    TStdHandles()
    {
        for (int i = 0; i < 3; ++i)
            saved_[i] = ::GetStdHandle(Kinds[i]);
    }
    ~TStdHandles()
    {
        for (int i = 0; i < 3; ++i)
            ::SetStdHandle(Kinds[i], saved_[i]);
    }
    TStdHandles(const TStdHandles&) = delete;
    TStdHandles& operator=(const TStdHandles&) = delete;

private:
    static constexpr DWORD Kinds[3] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
    HANDLE saved_[3];
};

void SizeAndFill(const STARTUPINFOW& record)
{
    HANDLE out =
        ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                      nullptr, OPEN_EXISTING, 0, nullptr);
    if (out == INVALID_HANDLE_VALUE)
        return;
    CONSOLE_SCREEN_BUFFER_INFO info;
    const COORD size{SHORT(record.dwXCountChars), SHORT(record.dwYCountChars)};
    if ((record.dwFlags & STARTF_USECOUNTCHARS) && ::GetConsoleScreenBufferInfo(out, &info) &&
        (info.dwSize.X != size.X || info.dwSize.Y != size.Y)) {
        // The window never larger than its buffer: first the one, then the other.
        const SMALL_RECT window{0, 0, SHORT(qMin(info.dwSize.X, size.X) - 1),
                                SHORT(qMin(info.dwSize.Y, size.Y) - 1)};
        ::SetConsoleWindowInfo(out, TRUE, &window);
        ::SetConsoleScreenBufferSize(out, size);
        const SMALL_RECT whole{0, 0, SHORT(size.X - 1), SHORT(size.Y - 1)};
        ::SetConsoleWindowInfo(out, TRUE, &whole);
    }
    if ((record.dwFlags & STARTF_USEFILLATTRIBUTE) && ::GetConsoleScreenBufferInfo(out, &info)) {
        // The attributes only: what the encoder wrote meanwhile stays.
        DWORD written = 0;
        ::FillConsoleOutputAttribute(out, WORD(record.dwFillAttribute),
                                     DWORD(info.dwSize.X) * DWORD(info.dwSize.Y), COORD{0, 0},
                                     &written);
    }
    ::CloseHandle(out);
}

} // namespace

void CentreOnScreen(HWND window)
{
    RECT frame;
    MONITORINFO monitor{};
    monitor.cbSize = sizeof(monitor);
    if (!::GetWindowRect(window, &frame) ||
        !::GetMonitorInfoW(::MonitorFromWindow(window, MONITOR_DEFAULTTOPRIMARY), &monitor))
        return;
    const RECT& work = monitor.rcWork;
    const LONG x = work.left + (work.right - work.left - (frame.right - frame.left)) / 2;
    const LONG y = work.top + (work.bottom - work.top - (frame.bottom - frame.top)) / 2;
    if (x != frame.left || y != frame.top)
        ::SetWindowPos(window, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

bool DressConsoleOf(DWORD pid, const STARTUPINFOW& record, HWND* window)
{
    *window = nullptr;
    if (::GetConsoleWindow())
        return true; // Ferlo's own console: it cannot attach to another
    TStdHandles keep;
    if (!::AttachConsole(pid))
        return ::GetLastError() == ERROR_ACCESS_DENIED;
    SizeAndFill(record);
    *window = ::GetConsoleWindow();
    if (*window) {
        static const HICON big = ProgramIcon(SM_CXICON);
        static const HICON small = ProgramIcon(SM_CXSMICON);
        // Icons are the session's on Windows; Wine keeps them per process
        // and its console host shows its own.
        if (big)
            ::SendMessageTimeoutW(*window, WM_SETICON, ICON_BIG, LPARAM(big), SMTO_ABORTIFHUNG, 500,
                                  nullptr);
        if (small)
            ::SendMessageTimeoutW(*window, WM_SETICON, ICON_SMALL, LPARAM(small), SMTO_ABORTIFHUNG,
                                  500, nullptr);
    }
    ::FreeConsole();
    return true;
}

void DressConsoleOnStart(QProcess* process, const STARTUPINFOW& record)
{
    auto* timer = new QTimer(process);
    timer->setInterval(TryEveryMs);
    QObject::connect(process, &QProcess::started, timer, [timer] { timer->start(); });
    QObject::connect(process, &QProcess::finished, timer, &QTimer::stop);
    // A console with a place of its own (runs at once) is moved there by its
    // run, which knows its window by its host.
    const bool centre = RunsUnderWine() && !(record.dwFlags & STARTF_USEPOSITION);
    QObject::connect(
        timer, &QTimer::timeout, process,
        [process, timer, record, centre, window = HWND(nullptr), tries = 0, settle = 0]() mutable {
            if (!window) {
                const bool done = DressConsoleOf(DWORD(process->processId()), record, &window);
                if (!done && ++tries < Tries)
                    return; // no console yet
                if (!window || !centre) {
                    timer->stop();
                    return;
                }
            }
            CentreOnScreen(window);
            if (++settle >= SettleTries)
                timer->stop();
        });
}
