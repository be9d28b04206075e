// setup-space.exe SETUP: starts the installer SETUP, goes on with "Weiter"
// page by page until the page that shows the space the program needs (the
// directory page), prints that text and the free space's, one line each, in
// UTF-8, and ends the installer again, which has installed nothing by then.
// For check-installer, under Wine. Exit status 1 when no such page came.
#include <stdio.h>
#include <wchar.h>
#include <windows.h>

enum
{
    SpaceRequired = 1023,
    SpaceAvailable = 1024,
    Polls = 600, // of 100 ms: a minute for Wine to bring the installer up
};

static DWORD setupProcess;
static HWND outer;

static BOOL CALLBACK FindOuter(HWND w, LPARAM unused)
{
    (void)unused;
    DWORD process = 0;
    wchar_t name[16];
    GetWindowThreadProcessId(w, &process);
    if (process == setupProcess && IsWindowVisible(w) && GetClassNameW(w, name, 16) &&
        wcscmp(name, L"#32770") == 0) {
        outer = w;
        return FALSE;
    }
    return TRUE;
}

// The control's text as the installer's thread gives it, between its
// messages: never half-way through a change.
static void Print(HWND control)
{
    wchar_t text[512] = L"";
    char utf8[2048];
    SendMessageW(control, WM_GETTEXT, sizeof text / sizeof *text, (LPARAM)text);
    WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8, sizeof utf8, NULL, NULL);
    printf("%s\n", utf8);
}

static int HasDigit(HWND control)
{
    wchar_t text[512] = L"";
    SendMessageW(control, WM_GETTEXT, sizeof text / sizeof *text, (LPARAM)text);
    for (const wchar_t* c = text; *c; ++c)
        if (*c >= L'0' && *c <= L'9')
            return 1;
    return 0;
}

int wmain(int argc, wchar_t** argv)
{
    if (argc != 2)
        return 2;
    STARTUPINFOW start;
    ZeroMemory(&start, sizeof start);
    start.cb = sizeof start;
    PROCESS_INFORMATION setup;
    if (!CreateProcessW(argv[1], NULL, NULL, NULL, FALSE, 0, NULL, NULL, &start, &setup))
        return 2;
    setupProcess = setup.dwProcessId;
    int status = 1;
    HWND clickedOn = NULL;
    for (int i = 0; i < Polls; ++i, Sleep(100)) {
        if (!outer)
            EnumWindows(FindOuter, 0);
        if (!outer)
            continue;
        HWND page = FindWindowExW(outer, NULL, L"#32770", NULL);
        if (!page)
            continue;
        HWND required = GetDlgItem(page, SpaceRequired);
        if (required && IsWindowVisible(required)) {
            if (!HasDigit(required))
                continue; // the page is still filling in its texts
            Print(required);
            Print(GetDlgItem(page, SpaceAvailable));
            status = 0;
            break;
        }
        // Another page: "Weiter" once (on the licence page "Annehmen").
        HWND next = GetDlgItem(outer, IDOK);
        if (page != clickedOn && next && IsWindowEnabled(next)) {
            SendMessageW(next, BM_CLICK, 0, 0);
            clickedOn = page;
        }
    }
    fflush(stdout);
    TerminateProcess(setup.hProcess, 0);
    WaitForSingleObject(setup.hProcess, 10000);
    return status;
}
