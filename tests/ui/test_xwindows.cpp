// The windows as the X server sees them: run on the xcb platform under an
// Xvfb of its own (scripts/with-xvfb), never offscreen.
#include "core/ConsoleWindow.h"
#include "info/InfoForm.h"
#include "jobs/JobForm.h"
#include "ui/FerloApplication.h"
#include "ui/MainForm.h"

#include <QMessageBox>
#include <QProcess>
#include <QTest>
#include <QTimer>

namespace {

// One text property of a window as the X server holds it, read by xprop.
QString XTextProperty(const QWidget* w, const char* property)
{
    QProcess xprop;
    xprop.start(QStringLiteral("xprop"), {QStringLiteral("-notype"), QStringLiteral("-id"),
                                          QString::number(w->winId()), QLatin1String(property)});
    if (!xprop.waitForFinished(10000) || xprop.exitCode() != 0)
        return QStringLiteral("<xprop failed>");
    // _NET_WM_NAME = "text"
    const QString out = QString::fromUtf8(xprop.readAllStandardOutput()).trimmed();
    const int start = out.indexOf(QLatin1Char('"'));
    if (start < 0 || !out.endsWith(QLatin1Char('"')))
        return QStringLiteral("<no text: %1>").arg(out);
    return out.mid(start + 1, out.size() - start - 2);
}

QString XWindowName(const QWidget* w)
{
    QCoreApplication::processEvents(); // the title goes out with the next flush
    return XTextProperty(w, "_NET_WM_NAME");
}

} // namespace

class TestXWindows : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        QVERIFY2(QProcess::execute(QStringLiteral("xprop"), {QStringLiteral("-version")}) == 0,
                 "xprop is missing; run scripts/install-deps");
    }

    // Each window carries exactly its own title; nothing is appended.
    void windowTitles()
    {
        TMainForm main;
        TJobForm job;
        TInfoForm info;
        job.setWindowTitle(QStringLiteral("Job-Einstellungen (1/3)"));
        TConsoleWindow console(QStringLiteral("Ferlo - Codiere Lied.wav ..."));
        const std::pair<QWidget*, QString> windows[] = {
            {&main, QStringLiteral("Ferlo - Encodereinstellungen")},
            {&job, QStringLiteral("Job-Einstellungen (1/3)")},
            {&info, QStringLiteral("InfoForm")},
            {&console, QStringLiteral("Ferlo - Codiere Lied.wav ...")},
        };
        for (const auto& [w, title] : windows) {
            w->show();
            QVERIFY(QTest::qWaitForWindowExposed(w));
            QCOMPARE(XWindowName(w), title);
            QCOMPARE(XTextProperty(w, "WM_NAME"), title);
            w->hide();
        }
    }

    // The error box is titled "Ferlo" itself.
    void errorBoxTitle()
    {
        QString seen;
        QTimer closer;
        connect(&closer, &QTimer::timeout, [&seen] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box && box->isVisible() && seen.isEmpty()) {
                seen = XWindowName(box);
                box->close();
            }
        });
        closer.start(20);
        TFerloApplication::ShowError(QStringLiteral("Unable to write to Ferlo389.ini"));
        QCOMPARE(seen, QStringLiteral("Ferlo"));
    }
};

int main(int argc, char** argv)
{
    TFerloApplication app(argc, argv);
    TestXWindows test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_xwindows.moc"
