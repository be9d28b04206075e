// Stands in for the encoder in the tests. Appends to the file named by
// FAKE_LAME_LOG one record per run:
//   == run
//   pid <process id>
//   start <steady clock, ns>
//   arg <one argument per line>
//   end <steady clock, ns> <pid>  (missing when the run was killed; runs at
//                                  once may log it after another's record)
// FAKE_LAME_OUTPUT is written to stdout byte by byte, FAKE_LAME_SLEEP_MS
// delays the end, FAKE_LAME_EXIT is the exit code (with FAKE_LAME_FAIL_ON set,
// only for runs with an argument that contains that text) and
// FAKE_LAME_IGNORE_TERM makes the run deaf to SIGTERM. FAKE_LAME_PARTIAL writes
// that text to the output file (the last argument) before the hold and the sleep, and
// FAKE_LAME_CRASH ends the run by SIGKILL in place of its exit. Runs with an
// argument that contains FAKE_LAME_SLOW_ON sleep FAKE_LAME_SLOW_MS instead.
// On Windows, with FAKE_LAME_WAIT_PLACED set, a run whose start-up record
// names a place for its console first waits until its console stands there
// (a minute at most), and every run then logs "placed <pid>" once its console
// is where it asked for it: a loaded Wine shows a console,
// and lets Ferlo move it, a good while after the run has started.
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <process.h>
#include <windows.h>
#define getpid _getpid
#else
#include <unistd.h>
#endif

namespace {

long long Now()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void Append(const char* log, const std::string& text)
{
#ifdef _WIN32
    // Runs at once take turns: Wine puts an append-only write at the end of
    // the file as it was a moment before, so that two records written at
    // once overwrite each other (runs and ends went missing from the log).
    // The mutex is the system's, abandoned by a run that was killed
    // holding it, and then taken over.
    HANDLE turn = CreateMutexA(nullptr, FALSE, "Local\\ferlo-fake-lame-log");
    if (turn)
        WaitForSingleObject(turn, INFINITE);
    // Should the open fail for a moment (a busy Wine), try again rather
    // than lose the record.
    HANDLE f = INVALID_HANDLE_VALUE;
    for (int i = 0; i < 500 && f == INVALID_HANDLE_VALUE; ++i) {
        f = CreateFileA(log, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                        OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (f == INVALID_HANDLE_VALUE)
            Sleep(10);
    }
    if (f != INVALID_HANDLE_VALUE) {
        DWORD written = 0;
        WriteFile(f, text.data(), DWORD(text.size()), &written, nullptr);
        CloseHandle(f);
    }
    if (turn) {
        ReleaseMutex(turn);
        CloseHandle(turn);
    }
#else
    if (FILE* f = std::fopen(log, "ab")) {
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    }
#endif
}

int EnvInt(const char* name)
{
    const char* v = std::getenv(name);
    return v ? std::atoi(v) : 0;
}

// The arguments as UTF-8: on Windows argv is in the ANSI code page, which
// need not hold every character the command line carried.
std::vector<std::string> Arguments(int argc, char** argv)
{
    std::vector<std::string> args;
#ifdef _WIN32
    (void)argc;
    (void)argv;
    int n = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &n);
    for (int i = 0; wide && i < n; ++i) {
        const int size = WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
        std::string utf8(size_t(size > 0 ? size - 1 : 0), '\0');
        WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, utf8.data(), size, nullptr, nullptr);
        args.push_back(utf8);
    }
    LocalFree(wide);
#else
    args.assign(argv, argv + argc);
#endif
    return args;
}

} // namespace

int main(int argc, char** argv)
{
    if (std::getenv("FAKE_LAME_IGNORE_TERM"))
        std::signal(SIGTERM, SIG_IGN);
    const char* log = std::getenv("FAKE_LAME_LOG");
    if (!log)
        return 2;

    std::string record =
        "== run\npid " + std::to_string(getpid()) + "\nstart " + std::to_string(Now()) + "\n";
    const std::vector<std::string> args = Arguments(argc, argv);
    for (size_t i = 1; i < args.size(); ++i)
        record += "arg " + args[i] + "\n";
    Append(log, record);

#ifdef _WIN32
    if (std::getenv("FAKE_LAME_WAIT_PLACED")) {
        STARTUPINFOW startup{};
        startup.cb = sizeof(startup);
        GetStartupInfoW(&startup);
        const auto inPlace = [&startup] {
            RECT frame;
            const HWND console = GetConsoleWindow();
            return !(startup.dwFlags & STARTF_USEPOSITION) ||
                   (console && GetWindowRect(console, &frame) && frame.left == LONG(startup.dwX) &&
                    frame.top == LONG(startup.dwY));
        };
        // Seen there once is enough: Wine may move it again a moment later,
        // and Ferlo puts it back.
        bool placed = inPlace();
        for (int i = 0; i < 6000 && !placed; ++i) {
            Sleep(10);
            placed = inPlace();
        }
        if (placed)
            Append(log, "placed " + std::to_string(getpid()) + "\n");
    }
#endif
    if (const char* out = std::getenv("FAKE_LAME_OUTPUT")) {
        for (const char* p = out; *p; ++p) {
            std::fputc(*p, stdout);
            std::fflush(stdout);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    }
    if (const char* partial = std::getenv("FAKE_LAME_PARTIAL"); partial && argc > 1) {
        if (FILE* f = std::fopen(argv[argc - 1], "wb")) {
            std::fputs(partial, f);
            std::fclose(f);
        }
    }
    // FAKE_LAME_HOLD_UNTIL: the run goes on (a minute at most) until that
    // file exists, made by a test once it has seen what it waits for (the
    // output begun, above, among it).
    if (const char* hold = std::getenv("FAKE_LAME_HOLD_UNTIL"))
        for (int i = 0; i < 6000; ++i) {
            if (FILE* f = std::fopen(hold, "rb")) {
                std::fclose(f);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    int sleepMs = EnvInt("FAKE_LAME_SLEEP_MS");
    if (const char* slowOn = std::getenv("FAKE_LAME_SLOW_ON"))
        for (size_t i = 1; i < args.size(); ++i)
            if (args[i].find(slowOn) != std::string::npos)
                sleepMs = EnvInt("FAKE_LAME_SLOW_MS");
    std::this_thread::sleep_for(std::chrono::milliseconds(sleepMs));
    if (std::getenv("FAKE_LAME_CRASH")) {
#ifdef _WIN32
        // What Windows ends a crashed program with: an access violation.
        TerminateProcess(GetCurrentProcess(), 0xC0000005);
#else
        std::raise(SIGKILL);
#endif
    }

    Append(log, "end " + std::to_string(Now()) + " " + std::to_string(getpid()) + "\n");
    if (const char* failOn = std::getenv("FAKE_LAME_FAIL_ON")) {
        bool match = false;
        for (size_t i = 1; i < args.size() && !match; ++i)
            match = args[i].find(failOn) != std::string::npos;
        if (!match)
            return 0;
    }
    return EnvInt("FAKE_LAME_EXIT");
}
