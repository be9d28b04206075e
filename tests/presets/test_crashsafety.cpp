#include "CrashModel.h"
#include "TestSupport.h"
#include "presets/PresetSection.h"

#include <QDir>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

namespace {

// Every line of a file that a write finished is a header, a key or blank, and
// every section holds all 28 keys.
bool WellFormed(const QByteArray& text, QString& why)
{
    int keys = -1;
    const QList<QByteArray> lines = text.split('\n');
    if (!text.isEmpty() && !text.endsWith("\r\n")) {
        why = "no final CR LF";
        return false;
    }
    for (int i = 0; i + 1 < lines.size(); ++i) {
        const QByteArray& l = lines[i];
        if (!l.endsWith('\r')) {
            why = QStringLiteral("line %1 without CR").arg(i + 1);
            return false;
        }
        if (l.startsWith('[')) {
            if (keys != -1 && keys != 28) {
                why = QStringLiteral("section before line %1 holds %2 keys").arg(i + 1).arg(keys);
                return false;
            }
            keys = 0;
        } else if (l.contains('=')) {
            ++keys;
        } else if (l != "\r") {
            why = QStringLiteral("line %1 is neither header nor key").arg(i + 1);
            return false;
        }
    }
    if (keys != -1 && keys != 28) {
        why = QStringLiteral("last section holds %1 keys").arg(keys);
        return false;
    }
    return true;
}

bool FileHolds(const QString& path, const QMap<QString, TEncoderSettings>& state)
{
    IniFile f(path);
    QStringList names = f.ReadSections();
    QStringList expected = state.keys();
    names.sort();
    expected.sort();
    if (names != expected)
        return false;
    for (auto it = state.cbegin(); it != state.cend(); ++it) {
        if (ReadPresetSection(f, it.key()) != it.value())
            return false;
    }
    return true;
}

} // namespace

class TestCrashSafety : public QObject
{
    Q_OBJECT
private slots:
    void killedWriterLosesNothing();
    void namedTemporariesOfKilledWritersGo();
};

void TestCrashSafety::killedWriterLosesNothing()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("Ferlo389.ini");
    QRandomGenerator random(20261222);
    int done = -1; // operations 0..done are in the file
    int writesSeen = 0;
    int lockFiles = 0, temporaries = 0; // what killed writers left behind
    for (int round = 0; round < 80; ++round) {
        QProcess child;
        StartWriter(child, {path, QString::number(done + 1)});
        QVERIFY2(child.waitForStarted(), qPrintable(child.errorString()));
        // Most rounds wait for the first write so that the kill lands amid writes.
        if (round % 4 != 0)
            QVERIFY(child.waitForReadyRead(10000));
        QThread::usleep(random.bounded(20000));
        child.kill();
        QVERIFY(child.waitForFinished(10000));

        const QByteArray out = child.readAllStandardOutput();
        int reported = done;
        for (const QByteArray& line : out.split('\n')) {
            bool ok = false;
            const int k = line.toInt(&ok);
            if (ok)
                reported = k;
        }
        QVERIFY(reported >= done);
        writesSeen += reported - done;

        for (const QString& name : QDir(dir.path()).entryList(QDir::Files | QDir::Hidden)) {
            if (name.endsWith(".lock"))
                ++lockFiles;
            else if (name != "Ferlo389.ini")
                ++temporaries;
        }
        QString why;
        QVERIFY2(WellFormed(ReadBytes(path), why), qPrintable(why));
        // Every reported operation is in the file; the one under way may be too.
        if (FileHolds(path, CrashModel::StateAfter(reported)))
            done = reported;
        else if (FileHolds(path, CrashModel::StateAfter(reported + 1)))
            done = reported + 1;
        else
            QFAIL(qPrintable(QStringLiteral("round %1: file matches neither after %2 nor after %3")
                                 .arg(round)
                                 .arg(reported)
                                 .arg(reported + 1)));
    }
    qInfo("%d operations completed across 80 kills; left behind and removed: %d lock files, %d "
          "temporary files",
          writesSeen, lockFiles, temporaries);
    QVERIFY(done > 80);
    // A kill between creating the temporary file and the rename leaves it
    // behind, and one while holding the lock leaves the lock file; opening the
    // file (FileHolds does, after every kill) removes both. On Windows the
    // system removes the lock file with its holder, and no record of the
    // temporary file outlives it: those stay, named as temporaries.
    QStringList left = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
#ifdef Q_OS_WIN
    left.removeIf([](const QString& name) {
        return name.startsWith("Ferlo389.ini.") && name.size() == int(sizeof "Ferlo389.ini") + 6;
    });
#endif
    QCOMPARE(left, QStringList{"Ferlo389.ini"});
}

// Where temporary files are named from the start, a writer killed right after
// making one leaves it before it can note it; the next writer removes it, but
// not a file of that kind of name that was there before.
void TestCrashSafety::namedTemporariesOfKilledWritersGo()
{
#ifndef Q_OS_LINUX
    QSKIP("the stand-in for a file system without unnamed files is a Linux preload library");
#else
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("Ferlo389.ini");
    const QString users = path + ".Mine01";
    QVERIFY(WriteBytes(users, "not ours"));
    const auto run = [&](int first, bool kill) {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("LD_PRELOAD", NO_TMPFILE_SHIM);
        env.insert("ASAN_OPTIONS", env.value("ASAN_OPTIONS") + ":verify_asan_link_order=0");
        if (kill)
            env.insert("FERLO_KILL_AFTER_CREATE", "1");
        child.setProcessEnvironment(env);
        StartWriter(child, {path, QString::number(first), "2", "P"});
        return child.waitForFinished(20000) && (child.exitStatus() == QProcess::CrashExit) == kill;
    };
    const auto leftovers = [&] {
        QStringList names = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
        names.removeAll("Ferlo389.ini");
        names.removeAll("Ferlo389.ini.lock");
        names.removeAll("Ferlo389.ini.Mine01");
        return names.size();
    };
    QVERIFY(run(0, false)); // the file exists
    for (int round = 0; round < 3; ++round) {
        QVERIFY(run(10 + round, true));
        QCOMPARE(leftovers(), 1);
        QVERIFY(run(20 + 2 * round, false));
        QCOMPARE(leftovers(), 0);
    }
    QCOMPARE(ReadBytes(users), "not ours");
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
             QStringList({"Ferlo389.ini", "Ferlo389.ini.Mine01"}));
    QCOMPARE(IniFile(path).ReadSections().size(), 8);
#endif
}

int RunCrashSafetyTests(int argc, char** argv)
{
    TestCrashSafety t;
    return QTest::qExec(&t, argc, argv);
}

#include "test_crashsafety.moc"
