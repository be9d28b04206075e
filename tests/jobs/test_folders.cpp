// Folders taken in with their subfolders and an output folder that mirrors
// them: the order of names, the scan of a tree (mixed formats, hidden
// names, links and a loop, a folder that cannot be read), the output rule
// with its collisions and covers, and the whole drop on the main window with
// the stand-in encoder, compared as job list and output tree.
#include "encoder/EncoderProcess.h"
#include "encoder/RunChecks.h"
#include "jobs/FileDrop.h"
#include "jobs/FolderScan.h"
#include "jobs/JobForm.h"
#include "jobs/JobList.h"
#include "jobs/OutputPath.h"
#include "jobs/OverwriteQuestion.h"
#include "tests/support/DropAt.h"
#include "tests/support/FakeLame.h"
#include "tests/support/ModalScript.h"
#include "tests/support/NoQtSettingsFiles.h"
#include "tests/support/WavFile.h"
#include "tests/support/WithoutFileRights.h"
#include "ui/MainForm.h"

#include <QCheckBox>
#include <QDirIterator>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QtTest>

#include <algorithm>
#include <memory>

namespace {

QString N(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

// The start of each format, so that the batch gives it to the encoder.
QByteArray StartOf(const QString& name)
{
    if (name.endsWith(QLatin1String(".flac"), Qt::CaseInsensitive))
        return "fLaC";
    if (name.endsWith(QLatin1String(".ogg"), Qt::CaseInsensitive))
        return "OggS";
    if (name.endsWith(QLatin1String(".jpg"), Qt::CaseInsensitive) ||
        name.endsWith(QLatin1String(".png"), Qt::CaseInsensitive))
        return "\xFF\xD8\xFF\xE0 picture";
    if (name.endsWith(QLatin1String(".wav"), Qt::CaseInsensitive))
        return WavStartOnly;
    return "text";
}

// The files under a folder, relative, sorted.
QStringList TreeOf(const QString& root)
{
    QStringList files;
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(root).relativeFilePath(it.next());
    std::sort(files.begin(), files.end());
    return files;
}

} // namespace

class TestFolders : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void naturalOrder_data();
    void naturalOrder();
    void treeScan();
    void folderOffKeepsFolderOut();
    void largeDropOnThreads();
    void outputFolderInsideNotRead();
    void outputPath_data();
    void outputPath();
    void outputNamesOfAList();
    void collisions_data();
    void collisions();
    void sameOutputInTheDialogIsAsked();
    void jobDialogFollowsTheOption();
    void folderCover();
    void outputFolderMade();
    void dropOnWindow();

private:
    QString Path(const QString& relative) const { return N(m_dir->filePath(relative)); }
    void Make(const QStringList& files);
    // The tree of the tests; links and the unreadable folder where the
    // system has them.
    void MakeTree();
    QStringList ExpectedInputs() const;
    QStringList ExpectedOutputs() const;

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_oldCurrent;
    bool m_links = false;
    // The tree's other formats: decoded ones for the scan; for the runs,
    // ones the encoder reads itself, as the stand-in takes no decoded input.
    QString m_flac = QStringLiteral("flac"), m_ogg = QStringLiteral("ogg");
};

void TestFolders::init()
{
    m_oldCurrent = QDir::currentPath();
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    QVERIFY(QDir::setCurrent(m_dir->path()));
    InitJobs(0);
    IncludeFolders = false;
    OutputFolder.clear();
}

void TestFolders::cleanup()
{
    UnsetFakeLameEnv();
    InitJobs(0);
    IncludeFolders = false;
    OutputFolder.clear();
    QDir::setCurrent(m_oldCurrent);
    // Rights back, so that the folder can go.
    QFile::setPermissions(m_dir->filePath("Musik/C"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QFile::setPermissions(m_dir->filePath("Musik/A/B"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    m_dir.reset();
}

void TestFolders::Make(const QStringList& files)
{
    for (const QString& name : files) {
        const QString path = m_dir->filePath(name);
        QVERIFY(QDir().mkpath(QFileInfo(path).path()));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(StartOf(name));
    }
}

void TestFolders::MakeTree()
{
    Make({"Musik/10 Zehn." + m_flac, "Musik/2 Zwei.wav", "Musik/1 Eins." + m_ogg, "Musik/notes.txt",
          "Musik/cover.JPG", "Musik/.hidden.wav", "Musik/.Versteckt/x.wav", "Musik/A/b." + m_ogg,
          "Musik/A/B/x." + m_flac, "Musik/A/B/x.wav", "Musik/A/B/Folder.png", "Extern/e.wav",
          "Extern/AlbumArt_{7D3B}_Large.jpg", "Extern/AlbumArtSmall.jpg", "single.wav"});
#ifndef Q_OS_WIN
    // A loop back to the top, and two links to one folder elsewhere: each
    // folder is read once.
    m_links = QFile::link(QStringLiteral(".."), m_dir->filePath("Musik/A/loop")) &&
              QFile::link(QStringLiteral("../Extern"), m_dir->filePath("Musik/Link")) &&
              QFile::link(QStringLiteral("../Extern"), m_dir->filePath("Musik/Link2"));
    QVERIFY(m_links);
    Make({"Musik/C/y.wav"});
    QVERIFY(QFile::setPermissions(m_dir->filePath("Musik/C"), QFileDevice::Permissions()));
#endif
}

QStringList TestFolders::ExpectedInputs() const
{
    QStringList in{Path("Musik/1 Eins." + m_ogg),   Path("Musik/2 Zwei.wav"),
                   Path("Musik/10 Zehn." + m_flac), Path("Musik/A/b." + m_ogg),
                   Path("Musik/A/B/x." + m_flac),   Path("Musik/A/B/x.wav")};
    if (m_links)
        in << Path("Musik/Link/e.wav");
    return in << Path("single.wav");
}

QStringList TestFolders::ExpectedOutputs() const
{
    QStringList out{"Musik/1 Eins.mp3", "Musik/2 Zwei.mp3", "Musik/10 Zehn.mp3",
                    "Musik/A/b.mp3",    "Musik/A/B/x.mp3",  "Musik/A/B/x (2).mp3"};
    if (m_links)
        out << "Musik/Link/e.mp3";
    out << "single.mp3";
    for (QString& o : out)
        o = Path("out/" + o);
    return out;
}

void TestFolders::naturalOrder_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<int>("order"); // the sign of NaturalCompare(a, b)
    QTest::newRow("2 before 10") << "2"
                                 << "10" << -1;
    QTest::newRow("in a name") << "Track 9.wav"
                               << "Track 10.wav" << -1;
    QTest::newRow("digits after the same text") << "CD2"
                                                << "CD10" << -1;
    QTest::newRow("letter case aside") << "b.wav"
                                       << "A.wav" << 1;
    QTest::newRow("equal but for case") << "A"
                                        << "a" << -1;
    QTest::newRow("leading zeros: same number, fewer first") << "02"
                                                             << "2" << 1;
    QTest::newRow("01 before 2") << "01"
                                 << "2" << -1;
    QTest::newRow("shorter first") << "Link"
                                   << "Link2" << -1;
    QTest::newRow("digit before letter") << "1a"
                                         << "a1" << -1;
    QTest::newRow("long numbers") << "99999999999999999999"
                                  << "100000000000000000000" << -1;
    QTest::newRow("equal") << "x 1.flac"
                           << "x 1.flac" << 0;
}

void TestFolders::naturalOrder()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(int, order);
    const auto sign = [](int v) { return (v > 0) - (v < 0); };
    QCOMPARE(sign(NaturalCompare(a, b)), order);
    QCOMPARE(sign(NaturalCompare(b, a)), -order);
}

// The tree as the job list: the folder's files before its subfolders, in
// natural order; other formats, hidden names, the loop and the second link
// left out; the folder that cannot be read named; outputs in OUT below the
// dropped folder's parent, the single file in OUT itself.
void TestFolders::treeScan()
{
    MakeTree();
    IncludeFolders = true;
    OutputFolder = Path("out");
    TWithoutFileRights noRights;
    QVERIFY(noRights.Ok());
    const TDropScan scan = ExpandDrop({Path("Musik"), Path("single.wav")}, true);
    BuildJobList(scan.Files);
    QStringList in, out;
    for (const TJob& job : Jobs) {
        in << job.InFile;
        out << job.OutFile;
    }
    QCOMPARE(in, ExpectedInputs());
    QCOMPARE(out, ExpectedOutputs());
#ifndef Q_OS_WIN
    QCOMPARE(scan.Unreadable, QStringList{Path("Musik/C")});
#endif
    QVERIFY(!scan.Stopped);

    // Asked to stop: no more folders are read.
    std::atomic_bool stop{true};
    const TDropScan stopped = ExpandDrop({Path("Musik")}, true, &stop);
    QVERIFY(stopped.Stopped);
    QVERIFY(stopped.Files.empty());
}

// Off, a folder is passed on as a name, which gives no job (and no output
// folder beside the source).
void TestFolders::folderOffKeepsFolderOut()
{
    MakeTree();
    const TDropScan scan = ExpandDrop({Path("Musik"), Path("single.wav")}, false);
    QCOMPARE(scan.Files.size(), size_t(2));
    BuildJobList(scan.Files);
    QCOMPARE(Jobs.size(), size_t(1));
    QCOMPARE(Jobs[0].OutFile, Path("single.mp3"));
}

// Enough files for the tags to be read on several threads: the same jobs,
// in the same order, as one AddJob after another makes.
void TestFolders::largeDropOnThreads()
{
    QStringList names;
    for (int f = 1; f <= 20; ++f)
        for (int t = 1; t <= 12; ++t)
            names << QStringLiteral("Musik/CD %1/%2.%3").arg(f).arg(t).arg(t % 3 ? "wav" : "flac");
    Make(names);
    OutputFolder = Path("out");
    const TDropScan scan = ExpandDrop({Path("Musik")}, true);
    QCOMPARE(scan.Files.size(), size_t(names.size()));
    BuildJobList(scan.Files);
    const std::vector<TJob> threaded = Jobs;
    InitJobs(0);
    for (const TDropFile& file : scan.Files)
        AddJob(file.Path, file.Base);
    QCOMPARE(threaded.size(), Jobs.size());
    for (size_t i = 0; i < Jobs.size(); ++i) {
        QCOMPARE(threaded[i].InFile, Jobs[i].InFile);
        QCOMPARE(threaded[i].OutFile, Jobs[i].OutFile);
        QCOMPARE(threaded[i].Format, Jobs[i].Format);
    }
    QCOMPARE(threaded[12].InFile, Path("Musik/CD 2/1.wav")); // "CD 2" before "CD 10"
}

// The output folder inside the dropped one: the MP3s of the last run there
// are not taken as sources again.
void TestFolders::outputFolderInsideNotRead()
{
    Make({"Musik/a.wav", "Musik/MP3/Musik/a.mp3", "Musik/MP3x/b.wav"});
    const TDropScan scan = ExpandDrop({Path("Musik")}, true, nullptr, Path("Musik/MP3"));
    QStringList in;
    for (const TDropFile& f : scan.Files)
        in << f.Path;
    QCOMPARE(in, QStringList({Path("Musik/a.wav"), Path("Musik/MP3x/b.wav")}));
}

void TestFolders::outputPath_data()
{
    QTest::addColumn<QString>("in");
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("out");
    QTest::newRow("beside") << "/m/Musik/A/x.flac"
                            << "/m"
                            << ""
                            << "/m/Musik/A/x.mp3";
    QTest::newRow("beside, MP3 source") << "/m/x.MP3"
                                        << ""
                                        << ""
                                        << "/m/x.recoded.mp3";
    QTest::newRow("OUT is the source's folder") << "/m/x.mp3"
                                                << ""
                                                << "/m/"
                                                << "/m/x.recoded.mp3";
    QTest::newRow("path below the dropped folder kept") << "/m/Musik/A/B/x.flac"
                                                        << "/m"
                                                        << "/out"
                                                        << "/out/Musik/A/B/x.mp3";
    QTest::newRow("in the dropped folder itself") << "/m/Musik/x.wav"
                                                  << "/m"
                                                  << "/out"
                                                  << "/out/Musik/x.mp3";
    QTest::newRow("dropped singly") << "/m/Musik/A/x.wav"
                                    << ""
                                    << "/out"
                                    << "/out/x.mp3";
    QTest::newRow("MP3 source elsewhere") << "/m/x.mp3"
                                          << ""
                                          << "/out"
                                          << "/out/x.mp3";
    QTest::newRow("dots in the name") << "/m/a.b.ogg"
                                      << ""
                                      << "/out"
                                      << "/out/a.b.mp3";
    QTest::newRow("no format") << "/m/x.txt"
                               << ""
                               << "/out"
                               << "";
}

void TestFolders::outputPath()
{
    QFETCH(QString, in);
    QFETCH(QString, base);
    QFETCH(QString, folder);
    QFETCH(QString, out);
    QCOMPARE(OutputPathOf(N(in), N(base), N(folder)), N(out));
}

// A long list names its outputs folder by folder: the same names as one by
// one, however the sources' folders and bases follow each other.
void TestFolders::outputNamesOfAList()
{
    // Folder by folder, and back; one folder with another base; no format.
    const QStringList sources = {"/m/Musik/A/1.wav", "/m/Musik/A/2.mp3", "/m/Musik/B/1.wav",
                                 "/m/Musik/A/3.wav", "/m/Musik/A/4.wav", "/m/Musik/1.wav",
                                 "/m/x.txt",         "/m/Musik/1b.wav",  "/q/Musik/A/1.wav",
                                 "/out/a.wav",       "Lied.wav",         "/m/Musik/A/5.flac"};
    const QStringList bases = {"/m", "/m", "/m", "/m", "", "/m",
                               "",   "/m", "/q", "",   "", "/m/Musik"};
    for (const char* folder : {"", "/out", "/m/Musik/A"}) {
        TOutputNames names(N(folder));
        for (int i = 0; i < sources.size(); ++i)
            QCOMPARE(names.Of(N(sources[i]), N(bases[i])),
                     OutputPathOf(N(sources[i]), N(bases[i]), N(folder)));
    }
}

void TestFolders::collisions_data()
{
    QTest::addColumn<QStringList>("outputs");
    QTest::addColumn<QStringList>("unique");
    QTest::newRow("x.flac and x.wav")
        << QStringList{"/o/x.mp3", "/o/x.mp3"} << QStringList{"/o/x.mp3", "/o/x (2).mp3"};
    QTest::newRow("three") << QStringList{"/o/x.mp3", "/o/x.mp3", "/o/x.mp3"}
                           << QStringList{"/o/x.mp3", "/o/x (2).mp3", "/o/x (3).mp3"};
    QTest::newRow("letter case aside")
        << QStringList{"/o/X.mp3", "/o/x.mp3"} << QStringList{"/o/X.mp3", "/o/x (2).mp3"};
    // A name of its own is kept; the new one goes round it.
    QTest::newRow("x (2) taken by a source")
        << QStringList{"/o/x.mp3", "/o/x.mp3", "/o/x (2).mp3"}
        << QStringList{"/o/x.mp3", "/o/x (3).mp3", "/o/x (2).mp3"};
    QTest::newRow("other folders apart")
        << QStringList{"/o/A/x.mp3", "/o/B/x.mp3"} << QStringList{"/o/A/x.mp3", "/o/B/x.mp3"};
    QTest::newRow("recoded") << QStringList{"/m/x.recoded.mp3", "/m/x.recoded.mp3"}
                             << QStringList{"/m/x.recoded.mp3", "/m/x.recoded (2).mp3"};
    QTest::newRow("letter case aside beyond ASCII")
        << QStringList{"/o/Äpfel.mp3", "/o/äPFEL.mp3", "/o/Öl.mp3"}
        << QStringList{"/o/Äpfel.mp3", "/o/äPFEL (2).mp3", "/o/Öl.mp3"};
    QTest::newRow("one file by two spellings")
        << QStringList{"/o/A/x.mp3", "/o/A/./x.mp3", "/o/B/../A//x.mp3"}
        << QStringList{"/o/A/x.mp3", "/o/A/./x (2).mp3", "/o/B/../A//x (3).mp3"};
}

void TestFolders::collisions()
{
    QFETCH(QStringList, outputs);
    QFETCH(QStringList, unique);
    std::vector<TJob> jobs(size_t(outputs.size()));
    for (int i = 0; i < outputs.size(); ++i)
        jobs[size_t(i)].OutFile = N(outputs[i]);
    MakeOutputsUnique(jobs);
    QStringList made;
    for (const TJob& job : jobs)
        made << job.OutFile;
    for (QString& u : unique)
        u = N(u);
    QCOMPARE(made, unique);

    // A drop beside the sources too: the second no longer writes over the first.
    if (QTest::currentDataTag() == QByteArrayView("x.flac and x.wav")) {
        Make({"x.flac", "x.wav"});
        BuildJobList({Path("x.flac"), Path("x.wav")});
        QCOMPARE(Jobs.size(), size_t(2));
        QCOMPARE(Jobs[0].OutFile, Path("x.mp3"));
        QCOMPARE(Jobs[1].OutFile, Path("x (2).mp3"));
    }
}

// The job dialog may name an output twice: the question before the runs
// asks about the second as about a file already there.
void TestFolders::sameOutputInTheDialogIsAsked()
{
    std::vector<TJob> jobs(3);
    for (TJob& job : jobs) {
        job.DoIt = true;
        job.OutFile = Path("a.mp3");
    }
    jobs[1].DoIt = false; // switched off: it writes nothing
    QCOMPARE(ExistingOutputs(jobs, 0, 3), std::vector<size_t>{2});
    QCOMPARE(ExistingOutputs(jobs, 2, 3), std::vector<size_t>{2}); // alternating course
    jobs[2].OutFile = Path("b.mp3");
    QVERIFY(ExistingOutputs(jobs, 0, 3).empty());
}

// The job dialog shows the output the rule gave; its chooser opens in the
// nearest folder there, while the run has not made the others yet.
void TestFolders::jobDialogFollowsTheOption()
{
    Make({"Musik/A/x.wav"});
    QVERIFY(QDir().mkpath(Path("out")));
    OutputFolder = Path("out");
    BuildJobList(ExpandDrop({Path("Musik")}, true).Files);
    QCOMPARE(Jobs.size(), size_t(1));
    TJobForm form;
    form.LoadJob(Jobs[0], 1, 1);
    QCOMPARE(form.JOut->text(), Path("out/Musik/A/x.mp3"));
    form.SaveDialog()->setOption(QFileDialog::DontUseNativeDialog);
    QString opened;
    TModalScript script({[&](QWidget* w) {
        auto* dialog = qobject_cast<QFileDialog*>(w);
        QVERIFY(dialog);
        opened = N(dialog->directory().absolutePath());
        dialog->reject();
    }});
    form.BBrowseClick();
    QCOMPARE(opened, Path("out"));
    QCOMPARE(form.JOut->text(), Path("out/Musik/A/x.mp3"));
}

void TestFolders::folderCover()
{
    Make({"A/Cover.JPG", "A/folder.png", "A/x.wav", "B/cover.gif", "B/front.jpg.txt",
          "B/AlbumArtSmall.jpg", "C/AlbumArt_{7D3B}_Large.jpeg", "D/FRONT.PNG", "D/y.wav"});
    QCOMPARE(FolderCoverOf(Path("A")), Path("A/Cover.JPG"));
    QCOMPARE(FolderCoverOf(Path("B")), QString());
    QCOMPARE(FolderCoverOf(Path("C")), Path("C/AlbumArt_{7D3B}_Large.jpeg"));

    // Once into each output folder elsewhere; never beside the source, never
    // over a file there, not for a job that made nothing.
    std::vector<TJob> jobs(4);
    jobs[0].InFile = Path("A/x.wav");
    jobs[0].OutFile = Path("out/A/x.mp3");
    jobs[1].InFile = Path("A/x.wav");
    jobs[1].OutFile = Path("out/A/x (2).mp3");
    jobs[2].InFile = Path("D/y.wav");
    jobs[2].OutFile = Path("D/y.mp3");
    jobs[3].InFile = Path("C/z.wav");
    jobs[3].OutFile = Path("out/C/z.mp3");
    QVERIFY(QDir().mkpath(Path("out/A")));
    QVERIFY(QDir().mkpath(Path("out/C")));
    QCOMPARE(CopyFolderCovers(jobs, {true, true, true, false}),
             QStringList{Path("out/A/Cover.JPG")});
    QCOMPARE(TreeOf(Path("out")), QStringList{"A/Cover.JPG"});
    QCOMPARE(TreeOf(Path("D")), QStringList({"FRONT.PNG", "y.wav"}));
    QFile cover(Path("out/A/Cover.JPG"));
    QVERIFY(cover.open(QIODevice::WriteOnly | QIODevice::Truncate));
    cover.write("mine");
    cover.close();
    QCOMPARE(CopyFolderCovers(jobs, {true, true, true, true}),
             QStringList{Path("out/C/AlbumArt_{7D3B}_Large.jpeg")});
    QVERIFY(cover.open(QIODevice::ReadOnly));
    QCOMPARE(cover.readAll(), QByteArray("mine"));
}

// The run makes the folders its output needs; one that cannot be made is
// named, with its reason, and no encoder runs.
void TestFolders::outputFolderMade()
{
    QCOMPARE(MakeOutputFolder(Path("neu/a/b/x.mp3")), 0);
    QVERIFY(QFileInfo(Path("neu/a/b")).isDir());
    QCOMPARE(MakeOutputFolder(Path("neu/a/b/x.mp3")), 0); // there already
    Make({"Datei"});
    QCOMPARE(MakeOutputFolder(Path("Datei/x/y.mp3")), ENOTDIR);
    Make({"in.wav"});
    TJob job;
    job.InFile = Path("in.wav");
    job.OutFile = Path("Datei/x/in.mp3");
    job.Format = FormatWave;
    QCOMPARE(RefusalBeforeRun(job), QStringLiteral("Der Ausgabeordner kann nicht angelegt "
                                                   "werden: Ein Teil des Pfades ist kein Ordner"));
}

// The whole road: the folder and a file dropped on the window, the window
// saying that it reads, the runs with the stand-in encoder, the output tree
// with the covers, nothing written beside the read-only source, and the
// folder that could not be read in the report.
void TestFolders::dropOnWindow()
{
    m_flac = QStringLiteral("raw");
    m_ogg = QStringLiteral("pcm");
    const auto formats = qScopeGuard([this] {
        m_flac = QStringLiteral("flac");
        m_ogg = QStringLiteral("ogg");
    });
    MakeTree();
#ifndef Q_OS_WIN
    // The source folder is read-only: the outputs go elsewhere all the same.
    QVERIFY(QFile::setPermissions(m_dir->filePath("Musik/A/B"),
                                  QFileDevice::ReadOwner | QFileDevice::ExeOwner));
#endif
    QVERIFY(InstallFakeLame(Path(EncoderFileName)));
    qputenv("FAKE_LAME_LOG", QFile::encodeName(Path("log")));
    qputenv("FAKE_LAME_PARTIAL", "MP3"); // each run leaves an output
    InitEncoderCore();
    QVERIFY(EncoderFound);
    const auto done = qScopeGuard([] { DoneEncoderCore(); });
    TMainForm form;
    TJobForm jobForm;
    MainForm = &form;
    JobForm = &jobForm;
    const auto forms = qScopeGuard([] {
        MainForm = nullptr;
        JobForm = nullptr;
    });
    form.SID3->setChecked(false);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    IncludeFolders = true;
    OutputFolder = Path("out");

    QString report;
    TModalScript boxes({[&](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        QVERIFY(box);
        report = box->text();
        box->close();
    }});
    TWithoutFileRights noRights;
    QVERIFY(noRights.Ok());
    QVERIFY(DropFilesAt(&form, {Path("Musik"), Path("single.wav")}));
    // Read off the GUI thread: until its end comes through the event loop,
    // the window says that it reads, and takes no other drop.
    auto* reading = form.findChild<QLabel*>(QStringLiteral("LReading"));
    QVERIFY(reading && reading->isVisible() && form.DropBeingRead());
    QCOMPARE(reading->text(), QStringLiteral("Ordner werden gelesen …"));
    QVERIFY(!form.acceptDrops());
    QTRY_VERIFY_WITH_TIMEOUT(!form.DropBeingRead() && !Jobs.empty(), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(ReadLog(Path("log")).size() == ExpectedInputs().size() &&
                                 form.isVisible() && form.acceptDrops(),
                             20000);
#ifndef Q_OS_WIN
    QTRY_COMPARE(boxes.shown.size(), 1);
    QCOMPARE(report, "Dieser Ordner konnte nicht gelesen werden:\n    " + Path("Musik/C"));
#endif
    QVERIFY(!reading->isVisible());

    QStringList inputs, outputs;
    for (const TRun& run : ReadLog(Path("log")))
        inputs << run.args.value(run.args.size() - 2);
    QCOMPARE(inputs, ExpectedInputs());
    QStringList tree{"Musik/1 Eins.mp3",     "Musik/10 Zehn.mp3",   "Musik/2 Zwei.mp3",
                     "Musik/A/B/Folder.png", "Musik/A/B/x (2).mp3", "Musik/A/B/x.mp3",
                     "Musik/A/b.mp3",        "Musik/cover.JPG",     "single.mp3"};
    if (m_links)
        tree << "Musik/Link/AlbumArt_{7D3B}_Large.jpg"
             << "Musik/Link/e.mp3";
    std::sort(tree.begin(), tree.end());
    QCOMPARE(TreeOf(Path("out")), tree);
    QCOMPARE(TreeOf(Path("Musik/A/B")), QStringList({"Folder.png", "x." + m_flac, "x.wav"}));
}

Q_COREAPP_STARTUP_FUNCTION(KeepQtSettingsOutOfFiles)
QTEST_MAIN(TestFolders)
#include "test_folders.moc"
