#pragma once

// Windows only. A program started with a console of its own is served by a
// console host, conhost.exe, which Windows starts as that program's child
// and which owns the console window. It ends after the last program of its
// console has ended, or when the console is closed.
#include "desktop/WindowsApi.h"

#include <vector>

// Wine, which keeps a program running when its console is closed; Windows
// ends it with STATUS_CONTROL_C_EXIT.
bool RunsUnderWine();

// The processes that program started with that executable name (no path),
// as the system lists them at this moment.
std::vector<DWORD> ChildProcesses(DWORD parent, const wchar_t* exeName);

// The host serving the running program (a handle it may wait on), or
// nullptr while there is none. The program's handle needs
// PROCESS_QUERY_LIMITED_INFORMATION. The caller closes the handle.
HANDLE OpenConsoleHostOf(HANDLE program);

// The console window the host shows (visible, its own), or nullptr while
// there is none. The host's handle needs PROCESS_QUERY_LIMITED_INFORMATION.
HWND ConsoleWindowOfHost(HANDLE host);
