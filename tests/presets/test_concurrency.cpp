#include "CrashModel.h"
#include "TestSupport.h"
#include "presets/PresetSection.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#ifdef Q_OS_UNIX
#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

class TestConcurrency : public QObject
{
    Q_OBJECT
private slots:
    void twoWritersLoseNothing();
    void leftoversRemovedOnOpen();
    void liveWritersFilesStay();
};

void TestConcurrency::twoWritersLoseNothing()
{
    // Two programs add presets to one file as fast as they can; every preset
    // that either was told is written must be there in the end.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("Ferlo389.ini");
    const int count = 300;
    QProcess a, b;
    StartWriter(a, {path, "0", QString::number(count), "A"});
    StartWriter(b, {path, "1000", QString::number(count), "B"});
    QVERIFY(a.waitForFinished(60000) && b.waitForFinished(60000));
    QCOMPARE(a.exitCode(), 0);
    QCOMPARE(b.exitCode(), 0);
    QCOMPARE(a.readAllStandardOutput().count('\n'), count);
    QCOMPARE(b.readAllStandardOutput().count('\n'), count);

    IniFile f(path);
    QCOMPARE(f.ReadSections().size(), 2 * count);
    int missing = 0;
    for (int k = 0; k < count; ++k) {
        for (const auto& [prefix, n] : {std::pair{"A", k}, std::pair{"B", 1000 + k}}) {
            const QString name = prefix + QString::number(n);
            if (!f.SectionExists(name) || ReadPresetSection(f, name) != CrashModel::Settings(n))
                ++missing;
        }
    }
    QCOMPARE(missing, 0);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"Ferlo389.ini"});
}

namespace {

// The lock file of a writer that was writing `temporary` when it died.
QByteArray LockRecording(const QString& temporary)
{
#ifdef Q_OS_UNIX
    struct stat st;
    if (::stat(QFile::encodeName(temporary).constData(), &st) != 0)
        return QByteArray();
    return QByteArray::number(quint64(st.st_dev)) + ' ' + QByteArray::number(quint64(st.st_ino)) +
           '\n';
#else
    Q_UNUSED(temporary);
    return QByteArray();
#endif
}

} // namespace

void TestConcurrency::leftoversRemovedOnOpen()
{
#ifndef Q_OS_UNIX
    QSKIP("the lock file names the temporary file on Unix only");
#endif
    // What a writer killed before its rename leaves: its temporary file, and
    // the lock file that names it.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("Ferlo389.ini");
    QVERIFY(WriteBytes(path, "[A]\r\nk=1\r\n"));
    // Files of the user's stay, also those named like a temporary file.
    const QStringList kept = {"Ferlo389.ini",        "Ferlo389.ini.bak",     "Ferlo389.ini.backup",
                              "Ferlo389.ini.Ab3dZ9", "Ferlo389.ini.Ab3dZ9x", "Other.ini.Ab3dZ9"};
    for (const QString& name : kept) {
        if (name != "Ferlo389.ini")
            QVERIFY(WriteBytes(dir.filePath(name), "x"));
    }
    const QString temporary = dir.filePath("Ferlo389.ini.qWeRtY");
    QVERIFY(WriteBytes(temporary, "[A]\r\nk=1\r\n"));
    QVERIFY(WriteBytes(path + ".lock", LockRecording(temporary)));

    IniFile f(path);
    QStringList left = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
    QStringList expected = kept;
    left.sort();
    expected.sort();
    QCOMPARE(left, expected);
    QCOMPARE(f.ReadString("A", "k", QString()), QString("1"));

    // A writer killed while it held the lock but before it wrote leaves only the lock file.
    QVERIFY(WriteBytes(path + ".lock", QByteArray()));
    IniFile g(path);
    QVERIFY(!QFile::exists(path + ".lock"));
}

void TestConcurrency::liveWritersFilesStay()
{
#ifndef Q_OS_UNIX
    QSKIP("the writer's lock is a flock here");
#else
    // A writer that is still running holds the lock while its temporary file
    // exists: opening the file meanwhile leaves both alone.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("Ferlo389.ini");
    const QByteArray lock = QFile::encodeName(path + ".lock");
    const QByteArray temporary = QFile::encodeName(path + ".Xy12Zw");
    int ready[2];
    QVERIFY(::pipe(ready) == 0);
    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        const int fd = ::open(lock.constData(), O_RDWR | O_CREAT, 0666);
        if (fd < 0 || ::flock(fd, LOCK_EX) != 0)
            ::_exit(1);
        const int t = ::open(temporary.constData(), O_WRONLY | O_CREAT, 0666);
        struct stat st;
        if (t < 0 || ::fstat(t, &st) != 0)
            ::_exit(1);
        const QByteArray line = QByteArray::number(quint64(st.st_dev)) + ' ' +
                                QByteArray::number(quint64(st.st_ino)) + '\n';
        if (::write(fd, line.constData(), size_t(line.size())) != line.size() ||
            ::write(ready[1], "1", 1) != 1)
            ::_exit(1);
        for (;;)
            ::pause();
    }
    ::close(ready[1]);
    char c = 0;
    QCOMPARE(::read(ready[0], &c, 1), ssize_t(1));
    ::close(ready[0]);

    {
        IniFile f(path);
        QVERIFY(QFile::exists(path + ".Xy12Zw"));
        QVERIFY(QFile::exists(path + ".lock"));
    }
    ::kill(child, SIGKILL);
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
    // Its writer gone, both are stale.
    IniFile f(path);
    QVERIFY(!QFile::exists(path + ".Xy12Zw"));
    QVERIFY(!QFile::exists(path + ".lock"));
    f.WriteString("A", "k", "1");
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"Ferlo389.ini"});
#endif
}

int RunConcurrencyTests(int argc, char** argv)
{
    TestConcurrency t;
    return QTest::qExec(&t, argc, argv);
}

#include "test_concurrency.moc"
