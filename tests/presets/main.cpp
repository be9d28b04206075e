#include "TestSupport.h"

#include <QCoreApplication>

#ifdef Q_OS_LINUX
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>
#endif

int RunNumberTextTests(int argc, char** argv);
int RunIniFileTests(int argc, char** argv);
int RunPresetSectionTests(int argc, char** argv);
int RunCrashSafetyTests(int argc, char** argv);

namespace {
bool privateMounts = false;
}

bool PrivateMounts()
{
    return privateMounts;
}

int main(int argc, char** argv)
{
#ifdef Q_OS_LINUX
    // Root passes every permission test, so a read-only folder or a full disk
    // needs a real read-only or tiny file system. Mounts made in a namespace of
    // our own vanish with the process.
    if (::geteuid() == 0 && ::unshare(CLONE_NEWNS) == 0)
        privateMounts = ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
#endif
    QCoreApplication app(argc, argv);
    // "test_presets TestIniFile [options]" runs one class; otherwise all run.
    const struct
    {
        const char* name;
        int (*run)(int, char**);
    } classes[] = {
        {"TestNumberText", RunNumberTextTests},
        {"TestIniFile", RunIniFileTests},
        {"TestPresetSection", RunPresetSectionTests},
        {"TestCrashSafety", RunCrashSafetyTests},
    };
    for (const auto& c : classes) {
        if (argc > 1 && qstrcmp(argv[1], c.name) == 0) {
            argv[1] = argv[0];
            return c.run(argc - 1, argv + 1);
        }
    }
    int failed = 0;
    for (const auto& c : classes)
        failed += c.run(argc, argv);
    return failed ? 1 : 0;
}
