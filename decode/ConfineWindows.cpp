#include "decode/Confine.h"

#include "decode/DecodePlan.h"

#include <cstdio>
#include <string>
#include <windows.h>

// On Windows the decoder puts itself into a job object of its own: no
// process besides itself, a cap on its memory, and no reach into the
// desktop (other programs' windows, the clipboard, system settings, logging
// off). The job lives as long as the decoder: its handle is never closed.

namespace {

std::string LastErrorText(const char* call)
{
    return std::string(call) + ": Fehler " + std::to_string(::GetLastError());
}

} // namespace

bool ConfineProcess(std::string& error)
{
    HANDLE job = ::CreateJobObjectW(nullptr, nullptr);
    if (!job) {
        error = LastErrorText("CreateJobObject");
        return false;
    }
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
    // A crash ends the decoder at once, with no error dialog to wait on.
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_ACTIVE_PROCESS |
                                              JOB_OBJECT_LIMIT_PROCESS_MEMORY |
                                              JOB_OBJECT_LIMIT_DIE_ON_UNHANDLED_EXCEPTION;
    limits.BasicLimitInformation.ActiveProcessLimit = 1;
    limits.ProcessMemoryLimit = SIZE_T(DecoderMemoryLimit);
    if (!::SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits,
                                   sizeof limits)) {
        error = LastErrorText("SetInformationJobObject");
        return false;
    }
    JOBOBJECT_BASIC_UI_RESTRICTIONS ui = {};
    ui.UIRestrictionsClass = JOB_OBJECT_UILIMIT_DESKTOP | JOB_OBJECT_UILIMIT_DISPLAYSETTINGS |
                             JOB_OBJECT_UILIMIT_EXITWINDOWS | JOB_OBJECT_UILIMIT_GLOBALATOMS |
                             JOB_OBJECT_UILIMIT_HANDLES | JOB_OBJECT_UILIMIT_READCLIPBOARD |
                             JOB_OBJECT_UILIMIT_SYSTEMPARAMETERS |
                             JOB_OBJECT_UILIMIT_WRITECLIPBOARD;
    if (!::SetInformationJobObject(job, JobObjectBasicUIRestrictions, &ui, sizeof ui)) {
        error = LastErrorText("SetInformationJobObject");
        return false;
    }
    // Windows 8 and later nest jobs: this works also when Ferlo itself runs
    // in one.
    if (!::AssignProcessToJobObject(job, ::GetCurrentProcess())) {
        error = LastErrorText("AssignProcessToJobObject");
        return false;
    }
    return true;
}

void TryForbiddenCall()
{
    // A process of its own: the job allows none.
    wchar_t self[MAX_PATH];
    if (!::GetModuleFileNameW(nullptr, self, MAX_PATH))
        return;
    std::wstring commandLine = L"\"" + std::wstring(self) + L"\"";
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION child = {};
    if (::CreateProcessW(self, commandLine.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW,
                         nullptr, nullptr, &startup, &child)) {
        // Not refused: the caller goes on as if nothing happened.
        ::WaitForSingleObject(child.hProcess, INFINITE);
        ::CloseHandle(child.hProcess);
        ::CloseHandle(child.hThread);
        return;
    }
    std::fprintf(stderr,
                 "\nDer Decoder hat einen unerlaubten Systemaufruf versucht (CreateProcess, "
                 "Fehler %lu) und wurde beendet\n",
                 ::GetLastError());
    std::fflush(stderr);
    ::ExitProcess(DecodeConfined);
}
