#include "ui/OpenWithHandOver.h"

#include "desktop/WindowsApi.h"

#include <QDir>

#include <algorithm>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

// WM_COPYDATA's tags, in dwData's low half; the high half holds the sending
// thread's id, which stands for its start. "Coming" carries nothing, "names"
// a list of names in UTF-16, each ended by a NUL.
constexpr ULONG_PTR ComingTag = 0x464F5730; // "FOW0"
constexpr ULONG_PTR NamesTag = 0x464F5731;  // "FOW1"
const wchar_t CollectorClass[] = L"FerloOpenWith";

struct TCollector
{
    QStringList Names;              // the others' names as they came
    std::map<DWORD, HANDLE> Coming; // starts that said they are coming: their threads
    std::vector<HANDLE> Done;       // handles of those that have handed over, to be closed
    ULONGLONG LastArrival = 0;
};

// Closed later: the collector may be waiting on the handle just now.
void Forget(TCollector& collector, DWORD start)
{
    if (const auto found = collector.Coming.find(start); found != collector.Coming.end()) {
        collector.Done.push_back(found->second);
        collector.Coming.erase(found);
    }
}

LRESULT CALLBACK CollectorProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message != WM_COPYDATA)
        return DefWindowProcW(window, message, wParam, lParam);
    auto* collector = reinterpret_cast<TCollector*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
    if (!collector || !data)
        return FALSE;
    const ULONG_PTR tag = data->dwData & 0xFFFFFFFFu;
    const DWORD start = DWORD(ULONGLONG(data->dwData) >> 32);
    if (tag == ComingTag) {
        // Its thread's handle tells when a start ends without handing over.
        if (HANDLE thread = OpenThread(SYNCHRONIZE, FALSE, start)) {
            Forget(*collector, start);
            collector->Coming[start] = thread;
        }
    } else if (tag == NamesTag && data->cbData % sizeof(char16_t) == 0) {
        const QString list = QString::fromUtf16(static_cast<const char16_t*>(data->lpData),
                                                qsizetype(data->cbData / sizeof(char16_t)));
        collector->Names += list.split(QChar(0), Qt::SkipEmptyParts);
        Forget(*collector, start);
    } else {
        return FALSE;
    }
    collector->LastArrival = GetTickCount64();
    return TRUE;
}

// Answers the messages sent meanwhile; posted messages (Qt's) stay queued.
void AnswerSentMessages()
{
    MSG message;
    PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
}

// Waits until the time given or until one of the handles is signalled,
// answering sent messages meanwhile, so that a sender holding the mutex is
// never kept waiting by its holder-to-be. Gives the handle's index, -1 on
// time-out, or (when asked to) -2 once it has answered a message. An
// abandoned mutex is ours all the same.
int WaitAnswering(const std::vector<HANDLE>& handles, ULONGLONG until, bool untilAnswered = false)
{
    const DWORD count = DWORD(std::min<size_t>(handles.size(), MAXIMUM_WAIT_OBJECTS - 1));
    for (;;) {
        const ULONGLONG now = GetTickCount64();
        DWORD left = now < until ? DWORD(std::min<ULONGLONG>(until - now, 0x7FFFFFFF)) : 0;
        if (count < handles.size()) // more than one wait takes: look again now and then
            left = std::min<DWORD>(left, 100);
        const DWORD woken = MsgWaitForMultipleObjectsEx(count, count ? handles.data() : nullptr,
                                                        left, QS_SENDMESSAGE, MWMO_INPUTAVAILABLE);
        if (woken < WAIT_OBJECT_0 + count)
            return int(woken - WAIT_OBJECT_0);
        if (woken >= WAIT_ABANDONED_0 && woken < WAIT_ABANDONED_0 + count)
            return int(woken - WAIT_ABANDONED_0);
        if (woken == WAIT_OBJECT_0 + count) {
            AnswerSentMessages();
            if (untilAnswered)
                return -2;
            continue;
        }
        return -1; // timed out (or failed)
    }
}

bool Lock(HANDLE mutex, const TOpenWithTimes& times)
{
    return WaitAnswering({mutex}, GetTickCount64() + ULONGLONG(times.LockMs)) == 0;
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

bool Send(HWND collector, ULONG_PTR tag, const QString& list, const TOpenWithTimes& times)
{
    COPYDATASTRUCT data{};
    data.dwData = tag | ULONG_PTR(ULONGLONG(GetCurrentThreadId()) << 32);
    data.cbData = DWORD(list.size() * sizeof(char16_t));
    data.lpData = list.isEmpty() ? nullptr : const_cast<QChar*>(list.constData());
    DWORD_PTR accepted = FALSE;
    return SendMessageTimeoutW(collector, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data),
                               SMTO_ABORTIFHUNG | SMTO_ERRORONEXIT, UINT(times.SendMs),
                               &accepted) != 0 &&
           accepted == TRUE;
}

} // namespace

struct TOpenWithStart::TPrivate
{
    enum TRole
    {
        Alone,
        Sender,
        Collecting
    } Role = Alone;
    QString Channel;
    TOpenWithTimes Times;
    HANDLE Mutex = nullptr;
    // The collecting start's side.
    TCollector Collector;
    HANDLE OwnReady = nullptr; // set once the own start-up is through
    std::thread Thread;

    // With the mutex held and no collector there: becomes it. The window
    // lives on a thread of its own, so that it answers while this start's
    // own start-up goes on.
    void StartCollecting();
    void Collect(HANDLE created);
};

void TOpenWithStart::TPrivate::StartCollecting()
{
    OwnReady = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE created = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!OwnReady || !created) {
        if (created)
            CloseHandle(created);
        return;
    }
    Collector.LastArrival = GetTickCount64();
    Thread = std::thread([this, created] { Collect(created); });
    // Set once the window is there, or when the thread gave up on it.
    WaitForSingleObject(created, INFINITE);
    CloseHandle(created);
    Role = Collecting;
}

// The collector's thread: names until every start that said it is coming
// has handed over or ended, the own start-up is through and the quiet period
// is over; or until the last-resort bound.
void TOpenWithStart::TPrivate::Collect(HANDLE created)
{
    HWND window = CreateCollectorWindow(Channel);
    if (window)
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&Collector));
    SetEvent(created);
    if (!window)
        return;
    bool ownReady = false;
    for (;;) {
        for (HANDLE done : Collector.Done)
            CloseHandle(done);
        Collector.Done.clear();
        for (auto start = Collector.Coming.begin(); start != Collector.Coming.end();) {
            if (WaitForSingleObject(start->second, 0) == WAIT_OBJECT_0) {
                CloseHandle(start->second); // ended without handing over
                start = Collector.Coming.erase(start);
            } else {
                ++start;
            }
        }
        const ULONGLONG now = GetTickCount64();
        if (!ownReady && WaitForSingleObject(OwnReady, 0) == WAIT_OBJECT_0) {
            // The quiet period, for starts slower than ours, from here on.
            ownReady = true;
            Collector.LastArrival = std::max(Collector.LastArrival, now);
        }
        const ULONGLONG most = Collector.LastArrival + ULONGLONG(Times.MostMs);
        const ULONGLONG quiet = Collector.LastArrival + ULONGLONG(Times.QuietMs);
        const bool allIn = ownReady && Collector.Coming.empty();
        if (now >= most || (allIn && now >= quiet))
            break;
        std::vector<HANDLE> events;
        if (!ownReady)
            events.push_back(OwnReady);
        for (const auto& start : Collector.Coming)
            events.push_back(start.second);
        WaitAnswering(events, allIn ? quiet : most, true);
    }
    // Closed under the mutex, so that no hand-over is cut off half-way.
    const bool locked = Lock(Mutex, Times);
    DestroyWindow(window);
    if (locked)
        ReleaseMutex(Mutex);
    for (const auto& start : Collector.Coming)
        CloseHandle(start.second);
    Collector.Coming.clear();
    for (HANDLE done : Collector.Done)
        CloseHandle(done);
    Collector.Done.clear();
}

TOpenWithStart::TOpenWithStart(const QString& channel, const TOpenWithTimes& times)
    : D(std::make_unique<TPrivate>())
{
    D->Channel = channel;
    D->Times = times;
    // "Local\": this session's namespace. Without the mutex, no hand-over.
    D->Mutex = CreateMutexW(nullptr, FALSE, Wide(QStringLiteral("Local\\") + channel).c_str());
    if (!D->Mutex || !Lock(D->Mutex, times))
        return;
    if (HWND collector =
            FindWindowExW(HWND_MESSAGE, nullptr, CollectorClass, Wide(channel).c_str())) {
        // A collector that does not answer now will not later either.
        if (Send(collector, ComingTag, QString(), times))
            D->Role = TPrivate::Sender;
    } else {
        D->StartCollecting();
    }
    ReleaseMutex(D->Mutex);
}

TOpenWithStart::~TOpenWithStart()
{
    if (D->Role != TPrivate::Alone)
        HandOver({});
    if (D->OwnReady)
        CloseHandle(D->OwnReady);
    if (D->Mutex)
        CloseHandle(D->Mutex);
}

TOpenWithResult TOpenWithStart::HandOver(const QStringList& names)
{
    TOpenWithResult result;
    result.Names = names;
    // No names (or none left): the collector is told, so as not to wait for us.
    if (D->Role == TPrivate::Sender) {
        if (!Lock(D->Mutex, D->Times)) {
            D->Role = TPrivate::Alone;
            return result;
        }
        if (HWND collector =
                FindWindowExW(HWND_MESSAGE, nullptr, CollectorClass, Wide(D->Channel).c_str())) {
            const QString list = names.isEmpty() ? QString() : names.join(QChar(0)) + QChar(0);
            result.HandedOver = Send(collector, NamesTag, list, D->Times) && !names.isEmpty();
            ReleaseMutex(D->Mutex);
            D->Role = TPrivate::Alone;
            return result;
        }
        // That collector gave up on us: collect on our own.
        if (!names.isEmpty())
            D->StartCollecting();
        ReleaseMutex(D->Mutex);
    }
    if (D->Role == TPrivate::Collecting) {
        SetEvent(D->OwnReady);
        D->Thread.join();
        result.Names += D->Collector.Names;
    }
    D->Role = TPrivate::Alone;
    return result;
}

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
    TOpenWithStart start(channel, times);
    return start.HandOver(names);
}

bool JoinOpenWithBatch(TProgramArgs& args, TOpenWithStart& start)
{
    const TOpenWithResult batch = start.HandOver(args.Names);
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
