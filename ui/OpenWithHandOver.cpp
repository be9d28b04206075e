#include "ui/OpenWithHandOver.h"

#include "desktop/WindowsApi.h"

#include <QDir>

#include <algorithm>
#include <string>

namespace {

// WM_COPYDATA's tag for a list of names in UTF-16, each ended by a NUL.
constexpr ULONG_PTR NamesTag = 0x464F5731; // "FOW1"
const wchar_t CollectorClass[] = L"FerloOpenWith";

struct TCollector
{
    QStringList Names;
    ULONGLONG LastArrival = 0;
};

LRESULT CALLBACK CollectorProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message != WM_COPYDATA)
        return DefWindowProcW(window, message, wParam, lParam);
    auto* collector = reinterpret_cast<TCollector*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
    if (!collector || !data || data->dwData != NamesTag || data->cbData % sizeof(char16_t) != 0)
        return FALSE;
    const QString list = QString::fromUtf16(static_cast<const char16_t*>(data->lpData),
                                            qsizetype(data->cbData / sizeof(char16_t)));
    collector->Names += list.split(QChar(0), Qt::SkipEmptyParts);
    collector->LastArrival = GetTickCount64();
    return TRUE;
}

// Answers the hand-overs sent meanwhile; posted messages (Qt's) stay queued.
void AnswerSentMessages()
{
    MSG message;
    PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
}

// Waits until the time given or (with a handle) until it is signalled, answering
// hand-overs meanwhile, so that a sender holding the mutex is never kept
// waiting by its holder-to-be. An abandoned mutex is ours all the same.
bool WaitAnswering(HANDLE handle, ULONGLONG until)
{
    for (;;) {
        const ULONGLONG now = GetTickCount64();
        const DWORD left = now < until ? DWORD(until - now) : 0;
        const DWORD count = handle ? 1 : 0;
        const DWORD woken = MsgWaitForMultipleObjectsEx(count, handle ? &handle : nullptr, left,
                                                        QS_SENDMESSAGE, MWMO_INPUTAVAILABLE);
        if (handle && (woken == WAIT_OBJECT_0 || woken == WAIT_ABANDONED_0))
            return true;
        if (woken == WAIT_OBJECT_0 + count) {
            AnswerSentMessages();
            continue;
        }
        return false; // timed out (or failed)
    }
}

std::wstring Wide(const QString& text)
{
    return text.toStdWString();
}

HWND CreateCollectorWindow(const QString& channel)
{
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = CollectorProc;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = CollectorClass;
    if (!RegisterClassExW(&windowClass) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
        return nullptr;
    return CreateWindowExW(0, CollectorClass, Wide(channel).c_str(), 0, 0, 0, 0, 0, HWND_MESSAGE,
                           nullptr, instance, nullptr);
}

// The collecting start's side: names until the quiet period ends.
QStringList Collect(HANDLE mutex, HWND window, const QStringList& names,
                    const TOpenWithTimes& times)
{
    TCollector collector;
    collector.Names = names;
    collector.LastArrival = GetTickCount64();
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&collector));
    ReleaseMutex(mutex);
    const ULONGLONG end = collector.LastArrival + ULONGLONG(times.MostMs);
    for (;;) {
        const ULONGLONG until = std::min(collector.LastArrival + ULONGLONG(times.QuietMs), end);
        if (GetTickCount64() >= until)
            break;
        WaitAnswering(nullptr, until);
    }
    // Closed under the mutex, so that no hand-over is cut off half-way.
    const bool locked = WaitAnswering(mutex, GetTickCount64() + ULONGLONG(times.LockMs));
    DestroyWindow(window);
    if (locked)
        ReleaseMutex(mutex);
    return collector.Names;
}

} // namespace

QString DefaultOpenWithChannel()
{
    wchar_t user[256 + 1];
    DWORD size = DWORD(std::size(user));
    QString name = QStringLiteral("FerloOpenWith");
    if (GetUserNameW(user, &size) && size > 0)
        name += u'-' + QString::fromWCharArray(user, int(size) - 1);
    return name;
}

TOpenWithResult HandOverOpenWith(const QStringList& names, const QString& channel,
                                 const TOpenWithTimes& times)
{
    TOpenWithResult result;
    result.Names = names;
    // "Local\": this session's namespace. Without the mutex, no hand-over.
    HANDLE mutex = CreateMutexW(nullptr, FALSE, Wide(QStringLiteral("Local\\") + channel).c_str());
    if (!mutex)
        return result;
    if (!WaitAnswering(mutex, GetTickCount64() + ULONGLONG(times.LockMs))) {
        CloseHandle(mutex);
        return result;
    }
    if (HWND collector =
            FindWindowExW(HWND_MESSAGE, nullptr, CollectorClass, Wide(channel).c_str())) {
        const QString list = names.join(QChar(0)) + QChar(0);
        COPYDATASTRUCT data{};
        data.dwData = NamesTag;
        data.cbData = DWORD(list.size() * sizeof(char16_t));
        data.lpData = const_cast<QChar*>(list.constData());
        DWORD_PTR accepted = FALSE;
        const bool sent =
            SendMessageTimeoutW(collector, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data),
                                SMTO_ABORTIFHUNG | SMTO_ERRORONEXIT, UINT(times.SendMs),
                                &accepted) != 0;
        ReleaseMutex(mutex);
        CloseHandle(mutex);
        result.HandedOver = sent && accepted == TRUE;
        return result;
    }
    if (HWND window = CreateCollectorWindow(channel))
        result.Names = Collect(mutex, window, names, times);
    else
        ReleaseMutex(mutex);
    CloseHandle(mutex);
    return result;
}

bool JoinOpenWithBatch(TProgramArgs& args)
{
    if (args.Names.isEmpty())
        return true;
    const TOpenWithResult batch = HandOverOpenWith(args.Names);
    if (batch.HandedOver)
        return false;
    if (batch.Names.size() > args.Names.size()) {
        // Every name is a full path or an URL by now: read the same again.
        // The options stay this start's own.
        const TProgramArgs joined =
            ParseProgramArgs(QStringList{QStringLiteral("--")} + batch.Names, QDir::currentPath());
        args.Names = joined.Names;
        args.Files = joined.Files;
    }
    return true;
}
