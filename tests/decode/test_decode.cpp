#include "decode/DecodePlan.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>

#ifdef Q_OS_WIN
#include "console/ConsoleHost.h"
#endif

namespace {

const QString Sources = QStringLiteral(DECODE_SOURCES);

QString DecoderProgram()
{
#ifdef Q_OS_WIN
    return QCoreApplication::applicationDirPath() + QStringLiteral("/ferlo-decode.exe");
#else
    return QCoreApplication::applicationDirPath() + QStringLiteral("/ferlo-decode");
#endif
}

struct TDecoded
{
    int Exit = -1;
    bool Crashed = false;
    QByteArray Pcm;
    QString LastLine; // of standard error
    QString Error;
};

TDecoded Decode(const QStringList& args)
{
    QProcess p;
    p.start(DecoderProgram(), args);
    TDecoded d;
    if (!p.waitForFinished(120000)) // a generous bound: a hung decoder fails here, not the suite
        return d;
    d.Exit = p.exitCode();
    d.Crashed = p.exitStatus() == QProcess::CrashExit;
    d.Pcm = p.readAllStandardOutput();
    d.Error = QString::fromUtf8(p.readAllStandardError());
    const QStringList lines =
        d.Error.split(QRegularExpression(QStringLiteral("[\r\n]")), Qt::SkipEmptyParts);
    d.LastLine = lines.isEmpty() ? QString() : lines.last();
    return d;
}

uint32_t Le(const QByteArray& b, int at, int bytes)
{
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = v << 8 | uchar(b.at(at + i));
    return v;
}

} // namespace

class TestDecode : public QObject
{
    Q_OBJECT

private slots:
    void outputFormat_data();
    void outputFormat();
    void waveHeader();
    void progressLine_data();
    void progressLine();
    void lengthFault_data();
    void lengthFault();
    void decodesEveryFormat_data();
    void decodesEveryFormat();
    void brokenSources_data();
    void brokenSources();
    void forbiddenCallRefused();
};

void TestDecode::outputFormat_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("bits");
    QTest::newRow("u8") << int(TSampleKind::Unsigned8) << 8;
    QTest::newRow("s16") << int(TSampleKind::Signed16) << 16;
    QTest::newRow("s32 (also 24-bit)") << int(TSampleKind::Signed32) << 32;
    QTest::newRow("s64") << int(TSampleKind::Signed64) << 32;
    QTest::newRow("float") << int(TSampleKind::Float) << 32;
    QTest::newRow("double") << int(TSampleKind::Double) << 32;
}

void TestDecode::outputFormat()
{
    QFETCH(int, kind);
    QFETCH(int, bits);
    QCOMPARE(OutputBits(TSampleKind(kind)), bits);
    QCOMPARE(OutputChannels(1), 1);
    QCOMPARE(OutputChannels(2), 2);
    QCOMPARE(OutputChannels(4), 2);
    QCOMPARE(OutputChannels(8), 2);
}

void TestDecode::waveHeader()
{
    const std::vector<unsigned char> h = WaveHeader(TPcmFormat{32, 2, 96000});
    const QByteArray b(reinterpret_cast<const char*>(h.data()), int(h.size()));
    QCOMPARE(b.size(), 44);
    QVERIFY(b.startsWith("RIFF"));
    QCOMPARE(b.mid(8, 8), QByteArray("WAVEfmt "));
    QCOMPARE(Le(b, 20, 2), 1u); // integer PCM
    QCOMPARE(Le(b, 22, 2), 2u); // channels
    QCOMPARE(Le(b, 24, 4), 96000u);
    QCOMPARE(Le(b, 28, 4), 96000u * 8);
    QCOMPARE(Le(b, 32, 2), 8u);  // bytes per frame
    QCOMPARE(Le(b, 34, 2), 32u); // bits
    QCOMPARE(b.mid(36, 4), QByteArray("data"));
    // Open lengths: the encoder reads to the end of the pipe.
    QCOMPARE(Le(b, 4, 4), 0xFFFFFFFFu);
    QCOMPARE(Le(b, 40, 4), 0xFFFFFFFFu);
}

void TestDecode::progressLine_data()
{
    QTest::addColumn<double>("done");
    QTest::addColumn<double>("total");
    QTest::addColumn<double>("elapsed");
    QTest::addColumn<QString>("line");
    QTest::newRow("start") << 0.0 << 30.0 << 0.0 << "Dekodiert 0:00 von 0:30 (0%)";
    QTest::newRow("half way") << 15.0 << 30.0 << 2.0 << "Dekodiert 0:15 von 0:30 (50%), noch 0:02";
    QTest::newRow("end") << 30.0 << 30.0 << 4.0 << "Dekodiert 0:30 von 0:30 (100%), noch 0:00";
    QTest::newRow("past the estimate")
        << 31.0 << 30.0 << 4.0 << "Dekodiert 0:31 von 0:30 (100%), noch 0:00";
    QTest::newRow("length unknown") << 75.5 << 0.0 << 1.0 << "Dekodiert 1:15";
    QTest::newRow("hours") << 3725.0 << 7200.0 << 10.0
                           << "Dekodiert 1:02:05 von 2:00:00 (51%), noch 0:09";
}

void TestDecode::progressLine()
{
    QFETCH(double, done);
    QFETCH(double, total);
    QFETCH(double, elapsed);
    QFETCH(QString, line);
    QCOMPARE(QString::fromStdString(ProgressLine(done, total, elapsed)), line);
}

void TestDecode::lengthFault_data()
{
    QTest::addColumn<qint64>("decoded");
    QTest::addColumn<qint64>("declared");
    QTest::addColumn<QString>("fault");
    QTest::newRow("whole") << qint64(1323000) << qint64(1323000) << "";
    QTest::newRow("no length declared") << qint64(5) << qint64(0) << "";
    QTest::newRow("longer than declared") << qint64(1324024) << qint64(1323000) << "";
    QTest::newRow("a codec's last frame short") << qint64(1323000 - 2000) << qint64(1323000) << "";
    QTest::newRow("cut") << qint64(617400) << qint64(1323000)
                         << "Die Quelldatei ist beschädigt oder unvollständig (endet nach 0:14 "
                            "von 0:30)";
    QTest::newRow("nothing of a declared length")
        << qint64(0) << qint64(1323000)
        << "Die Quelldatei ist beschädigt oder unvollständig (endet nach 0:00 von 0:30)";
    QTest::newRow("nothing") << qint64(0) << qint64(0) << "Die Quelldatei enthält keine Audiodaten";
}

void TestDecode::lengthFault()
{
    QFETCH(qint64, decoded);
    QFETCH(qint64, declared);
    QFETCH(QString, fault);
    const auto got = LengthFault(decoded, declared, 44100);
    QCOMPARE(got ? QString::fromStdString(*got) : QString(), fault);
}

// Each format: what the decoder writes is a WAVE of as many samples as
// ffmpeg decodes of the same file, at the source's rate, in the channels
// and bits the plan gives.
void TestDecode::decodesEveryFormat_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<qint64>("samples");
    QFile counts(Sources + QStringLiteral("/counts.txt"));
    QVERIFY2(counts.open(QIODevice::ReadOnly), "no sources (test make_decode_sources)");
    qint64 flac = 0;
    while (!counts.atEnd()) {
        const QList<QByteArray> f = counts.readLine().trimmed().split(' ');
        if (f.size() == 2)
            QTest::newRow(f[0].constData()) << QString::fromUtf8(f[0]) << f[1].toLongLong();
        if (f.size() == 2 && f[0] == "Ton.flac")
            flac = f[1].toLongLong();
    }
    // The same FLAC where its path holds characters of no code page.
    QTest::newRow("a name in no code page")
        << QStringLiteral("Künstler – Ä/Żółć 日本.flac") << flac;
}

void TestDecode::decodesEveryFormat()
{
    QFETCH(QString, name);
    QFETCH(qint64, samples);
    const TDecoded d = Decode({Sources + u'/' + name});
    QVERIFY2(d.Exit == DecodeOk && !d.Crashed, qPrintable(d.Error));
    QVERIFY(d.Pcm.size() >= 44);
    QVERIFY(d.Pcm.startsWith("RIFF"));
    const uint32_t channels = Le(d.Pcm, 22, 2);
    const uint32_t rate = Le(d.Pcm, 24, 4);
    const uint32_t bits = Le(d.Pcm, 34, 2);
    QCOMPARE(channels, 2u); // four channels mixed down
    const qint64 frame = qint64(channels * bits / 8);
    QCOMPARE((d.Pcm.size() - 44) % frame, 0);
    QCOMPARE((d.Pcm.size() - 44) / frame, samples);
    if (name.startsWith(QLatin1String("Ton-96k")))
        QCOMPARE(rate, 96000u);
    else if (name.endsWith(QLatin1String(".dsf")) || name.endsWith(QLatin1String(".dff")))
        QCOMPARE(rate, 352800u);
    else if (name.endsWith(QLatin1String(".opus")) || name.endsWith(QLatin1String(".mka")))
        QCOMPARE(rate, 48000u);
    else
        QCOMPARE(rate, 44100u);
    // No precision dropped: 24-bit sources and float decoders give 32 bits.
    if (name == QLatin1String("Ton.aiff") || name == QLatin1String("Ton.caf") ||
        name.startsWith(QLatin1String("Ton-96k")) || name.endsWith(QLatin1String("aac.m4a")))
        QCOMPARE(bits, 32u);
    if (name == QLatin1String("Ton.flac") || name == QLatin1String("Ton-alac.m4a"))
        QCOMPARE(bits, 16u);
    // The last line on standard error is the progress line, at its end.
    QVERIFY2(d.LastLine.startsWith(QLatin1String("Dekodiert ")), qPrintable(d.LastLine));
}

void TestDecode::brokenSources_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("exit");
    QTest::addColumn<QString>("line");
    const QString cut = QStringLiteral("Die Quelldatei ist beschädigt oder unvollständig (endet "
                                       "nach %1 von %2)");
    QTest::newRow("FLAC cut in its metadata")
        << "Schnitt-Kopf.flac" << int(DecodeBroken) << cut.arg("0:00", "0:03");
    QTest::newRow("FLAC cut in its STREAMINFO")
        << "Schnitt-Streaminfo.flac" << int(DecodeBroken)
        << "Die Quelldatei ist beschädigt oder unvollständig";
    QTest::newRow("text named .flac")
        << "Text.flac" << int(DecodeCannotRead)
        << "Das Format der Quelldatei ist unbekannt oder sie ist beschädigt";
    QTest::newRow("FLAC cut in half")
        << "Schnitt-Mitte.flac" << int(DecodeBroken) << cut.arg("0:01", "0:03");
    QTest::newRow("garbage after a FLAC header")
        << "Muell.flac" << int(DecodeBroken) << cut.arg("0:00", "0:03");
    QTest::newRow("FLAC of no samples")
        << "Leer.flac" << int(DecodeEmpty) << "Die Quelldatei enthält keine Audiodaten";
    QTest::newRow("M4A cut in half")
        << "Schnitt.m4a" << int(DecodeBroken) << "Die Quelldatei ist beschädigt oder unvollständig";
    QTest::newRow("WavPack cut in half")
        << "Schnitt.wv" << int(DecodeBroken) << cut.arg("0:01", "0:03");
    QTest::newRow("missing") << "fehlt.flac" << int(DecodeCannotRead)
                             << "Die Quelldatei kann nicht geöffnet werden";
    QTest::newRow("a folder") << "." << int(DecodeCannotRead)
                              << "Die Quelldatei kann nicht geöffnet werden";
}

void TestDecode::brokenSources()
{
    QFETCH(QString, name);
    QFETCH(int, exit);
    QFETCH(QString, line);
    const TDecoded d = Decode({Sources + u'/' + name});
    QVERIFY(!d.Crashed);
    QCOMPARE(d.Exit, exit);
    QCOMPARE(d.LastLine, line);
}

// Once confined, the decoder cannot open a file: the call is refused, and
// the decoder ends saying so, writing no PCM.
void TestDecode::forbiddenCallRefused()
{
#ifdef Q_OS_WIN
    // The job object's limits are Windows's to enforce; Wine (8.0) takes the
    // job and its limits and enforces none of them.
    if (RunsUnderWine()) {
        QCOMPARE(Decode({Sources + "/Ton.flac"}).Exit, int(DecodeOk));
        QSKIP("Wine enforces no job object limits: the refusal shows on Windows only");
    }
#endif
    const TDecoded d = Decode({QStringLiteral("--test-forbidden-call"), Sources + "/Ton.flac"});
    QVERIFY(!d.Crashed);
    QCOMPARE(d.Exit, int(DecodeConfined));
    QVERIFY2(d.LastLine.startsWith(
                 QLatin1String("Der Decoder hat einen unerlaubten Systemaufruf versucht")),
             qPrintable(d.LastLine));
    QVERIFY(d.Pcm.isEmpty());
    // The same decoder unconfined by nothing else decodes the file.
    QCOMPARE(Decode({Sources + "/Ton.flac"}).Exit, int(DecodeOk));
}

QTEST_GUILESS_MAIN(TestDecode)
#include "test_decode.moc"
