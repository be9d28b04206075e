#include "TestSupport.h"
#include "tests/support/TestClasses.h"

#include <QByteArray>
#include <QCoreApplication>

#ifdef Q_OS_LINUX
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>
#endif

int RunNumberTextTests(int argc, char** argv);
int RunIniFileTests(int argc, char** argv);
int RunPresetSectionTests(int argc, char** argv);
int RunCrashSafetyTests(int argc, char** argv);
int RunConcurrencyTests(int argc, char** argv);
int RunPresetListTests(int argc, char** argv);

namespace {

bool privateMounts = false;
bool hostRoot = false;

#ifdef Q_OS_LINUX
bool WriteSmallFile(const char* path, const QByteArray& text)
{
    const int fd = ::open(path, O_WRONLY);
    if (fd < 0)
        return false;
    const bool ok = ::write(fd, text.constData(), size_t(text.size())) == text.size();
    ::close(fd);
    return ok;
}
#endif

} // namespace

bool PrivateMounts()
{
    return privateMounts;
}

bool HostRoot()
{
    return hostRoot;
}

int main(int argc, char** argv)
{
#ifdef Q_OS_LINUX
    // Root passes every permission test, so a read-only folder or a full disk
    // needs a real read-only or tiny file system. Mounts made in a namespace of
    // our own vanish with the process.
    // Without the right to mount, a user namespace may still grant it (this
    // has to happen while the process has one thread).
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    hostRoot = uid == 0;
    bool own = ::unshare(CLONE_NEWNS) == 0;
    if (!own && ::unshare(CLONE_NEWUSER | CLONE_NEWNS) == 0) {
        own =
            WriteSmallFile("/proc/self/setgroups", "deny") &&
            WriteSmallFile("/proc/self/uid_map",
                           QByteArray("0 ") + QByteArray::number(uid) + " 1") &&
            WriteSmallFile("/proc/self/gid_map", QByteArray("0 ") + QByteArray::number(gid) + " 1");
    }
    privateMounts = own && ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
#endif
    QCoreApplication app(argc, argv);
    return RunTestClasses(argc, argv,
                          {
                              {"TestNumberText", RunNumberTextTests},
                              {"TestIniFile", RunIniFileTests},
                              {"TestPresetSection", RunPresetSectionTests},
                              {"TestCrashSafety", RunCrashSafetyTests},
                              {"TestConcurrency", RunConcurrencyTests},
                              {"TestPresetList", RunPresetListTests},
                          });
}
