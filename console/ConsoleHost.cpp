#include "console/ConsoleHost.h"

#include <tlhelp32.h>
#include <wchar.h>

bool RunsUnderWine()
{
    const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    return ntdll && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

namespace {

bool StartTime(HANDLE process, ULONGLONG* start)
{
    FILETIME created, exited, kernel, user;
    if (!::GetProcessTimes(process, &created, &exited, &kernel, &user))
        return false;
    *start = (ULONGLONG(created.dwHighDateTime) << 32) | created.dwLowDateTime;
    return true;
}

} // namespace

std::vector<DWORD> ChildProcesses(DWORD parent, const wchar_t* exeName)
{
    std::vector<DWORD> children;
    HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return children;
    PROCESSENTRY32W entry;
    entry.dwSize = sizeof(entry);
    for (BOOL more = ::Process32FirstW(snapshot, &entry); more;
         more = ::Process32NextW(snapshot, &entry))
        if (entry.th32ParentProcessID == parent && ::_wcsicmp(entry.szExeFile, exeName) == 0)
            children.push_back(entry.th32ProcessID);
    ::CloseHandle(snapshot);
    return children;
}

HANDLE OpenConsoleHostOf(HANDLE program)
{
    const DWORD pid = ::GetProcessId(program);
    ULONGLONG programStart = 0;
    if (!pid || !StartTime(program, &programStart))
        return nullptr;
    for (DWORD child : ChildProcesses(pid, L"conhost.exe")) {
        HANDLE host = ::OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, child);
        // A parent's id outlives the parent and may be given again: only a
        // host started after the program is the program's own.
        ULONGLONG hostStart = 0;
        if (host && StartTime(host, &hostStart) && hostStart >= programStart)
            return host;
        if (host)
            ::CloseHandle(host);
    }
    return nullptr;
}

HWND ConsoleWindowOfHost(HANDLE host)
{
    struct TFind
    {
        DWORD owner;
        HWND window;
    } find{::GetProcessId(host), nullptr};
    if (!find.owner)
        return nullptr;
    ::EnumWindows(
        [](HWND w, LPARAM param) -> BOOL {
            auto* f = reinterpret_cast<TFind*>(param);
            DWORD owner = 0;
            ::GetWindowThreadProcessId(w, &owner);
            if (owner != f->owner || !::IsWindowVisible(w))
                return TRUE;
            f->window = w;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&find));
    return find.window;
}
