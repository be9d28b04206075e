// The windows as the X server sees them: run on the xcb platform under an
// Xvfb of its own (scripts/with-xvfb), never offscreen.
#include "core/ConsoleWindow.h"
#include "core/EncoderProcess.h"
#include "core/Fonts.h"
#include "info/InfoForm.h"
#include "jobs/JobForm.h"
#include "tests/ui/WindowTestMain.h"
#include "ui/FerloApplication.h"
#include "ui/MainForm.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QProcess>
#include <QRadioButton>
#include <QSlider>
#include <QStyleOptionButton>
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

// A widget drawn alone, without its children.
QImage Alone(QWidget* w)
{
    QImage image(w->size(), QImage::Format_RGB32);
    image.fill(w->palette().color(QPalette::Window));
    w->render(&image, QPoint(), QRegion(), QWidget::DrawWindowBackground);
    return image;
}

bool Ink(QRgb pixel)
{
    return qGray(pixel) < 100;
}

int InkCount(const QImage& image)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += Ink(image.pixel(x, y));
    return n;
}

// Rows and columns of ink within a rectangle of the image.
QRect InkBounds(const QImage& image, const QRect& within)
{
    QRect bounds;
    const QRect r = within & image.rect();
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (Ink(image.pixel(x, y)))
                bounds |= QRect(x, y, 1, 1);
    return bounds;
}

// The same text in the window's regular font.
int RegularInk(const QString& text)
{
    QImage image(200, 20, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setFont(WindowFont());
    p.setPen(Qt::black);
    p.drawText(2, 15, text);
    p.end();
    return InkCount(image);
}

// A caption reads as bold when it has clearly more ink than the same text in
// the regular face; the figures go into the failure message.
bool ReadsBold(const QImage& caption, const QString& text, QByteArray& figures)
{
    const int ink = InkCount(caption);
    const int regular = RegularInk(text);
    figures = QStringLiteral("%1: ink %2, regular %3").arg(text).arg(ink).arg(regular).toUtf8();
    return ink * 10 >= regular * 14;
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

    // Group captions and LPreset read as bold: clearly more ink than the
    // same text in the regular face, and they still fit their places.
    void boldCaptions()
    {
        TMainForm form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QByteArray figures;
        for (QGroupBox* box : form.findChildren<QGroupBox*>()) {
            const QImage image = Alone(box);
            QVERIFY2(ReadsBold(image, box->title(), figures), figures);
            QVERIFY2(InkBounds(image, image.rect()).right() < box->width() - 4,
                     qPrintable(box->title()));
        }
        QVERIFY2(ReadsBold(form.LPreset->grab().toImage(), form.LPreset->text(), figures), figures);
        QVERIFY(form.LPreset->geometry().right() < form.SPreset->x());
    }

    // So do the job dialog's bold check boxes, and each caption still fits
    // its box.
    void jobFormBoldCaptions()
    {
        TJobForm form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QByteArray figures;
        for (QCheckBox* box : {form.JDoIt, form.JAddTag, form.JAlbumMode}) {
            QStyleOptionButton option;
            option.initFrom(box);
            option.text = box->text();
            const QRect text =
                box->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, box);
            const QImage image = box->grab().toImage().copy(text);
            QVERIFY2(ReadsBold(image, box->text(), figures), figures);
            QVERIFY2(box->fontMetrics().horizontalAdvance(box->text()) < text.width(),
                     qPrintable(box->text()));
            QVERIFY2(InkBounds(image, image.rect()).right() < text.width() - 2,
                     qPrintable(box->text()));
        }
    }

    // The caption is set into the frame's top line, which runs through its
    // middle; no control inside touches or crosses a line.
    void groupFrames()
    {
        TMainForm form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        for (QGroupBox* box : form.findChildren<QGroupBox*>()) {
            const QImage image = Alone(box);
            const QRgb background = image.pixel(image.width() / 2, image.height() / 2);
            int line = 0; // the top line, at the right where no caption is
            while (line < image.height() && image.pixel(image.width() - 4, line) == background)
                ++line;
            const QRect caption = InkBounds(image, QRect(0, 0, image.width(), 16));
            QVERIFY2(caption.top() < line && line < caption.bottom(),
                     qPrintable(QStringLiteral("%1: line at %2, caption %3..%4")
                                    .arg(box->title())
                                    .arg(line)
                                    .arg(caption.top())
                                    .arg(caption.bottom())));
            for (QWidget* w : box->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
                const QRect r = w->geometry() & image.rect();
                for (int y = r.top(); y <= r.bottom(); ++y)
                    for (int x = r.left(); x <= r.right(); ++x)
                        QVERIFY2(image.pixel(x, y) == background,
                                 qPrintable(QStringLiteral("%1 meets the frame at %2,%3")
                                                .arg(w->objectName())
                                                .arg(x)
                                                .arg(y)));
            }
        }
    }

    // A label's text stands on the same baseline as the text of the control
    // beside it; "Q:" keeps clear of the slider's groove.
    void labelBaselines_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("control");
        QTest::addColumn<bool>("vbr"); // which of the two rate groups is shown
        const char* const pairs[][3] = {
            {"Hz1", "SFHPfreq", ""},     {"Hz2", "SFHPwfreq", ""},     {"Hz3", "SFLPfreq", ""},
            {"Hz4", "SFLPWfreq", ""},    {"LCBRRate", "SCBRRate", ""}, {"LVBRMin", "SVBRMin", "v"},
            {"LVBRMax", "SVBRMax", "v"},
        };
        for (const auto& p : pairs)
            QTest::newRow(p[0]) << p[0] << p[1] << (*p[2] != 0);
    }
    void labelBaselines()
    {
        QFETCH(QString, label);
        QFETCH(QString, control);
        QFETCH(bool, vbr);
        TMainForm form;
        (vbr ? form.SMVBRnew : form.SMCBR)->setChecked(true);
        form.SFHPen->setChecked(true); // every edit enabled: dark text
        form.SFHPWen->setChecked(true);
        form.SFLPWen->setChecked(true);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        const QImage image = form.grab().toImage();
        auto* l = form.findChild<QLabel*>(label);
        auto* c = form.findChild<QWidget*>(control);
        QVERIFY(l && c);

        // The lowest ink of the label's first character ("kbps" has a
        // descender) and of the control's text, inside its frame and left of
        // a list's arrow.
        const int first = l->fontMetrics().horizontalAdvance(l->text().left(1));
        const QRect labelInk = InkBounds(image, QRect(l->mapTo(&form, QPoint()), QSize(first, 13)));
        const QRect textInk = InkBounds(
            image, c->rect().adjusted(3, 3, -14, -3).translated(c->mapTo(&form, QPoint())));
        QCOMPARE(labelInk.bottom(), textInk.bottom());
    }

    void qualityLabelClearOfTheGroove()
    {
        TMainForm form;
        form.SMVBRnew->setChecked(true);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        const QImage image = form.grab().toImage();
        const QRect q = InkBounds(
            image, form.LVBRQualX->geometry().translated(form.SVBRBox->mapTo(&form, QPoint())));
        // The groove is the first paint from the left above the ticks.
        const QImage slider = form.SVBRQual->grab().toImage();
        const QRgb background = slider.pixel(0, slider.height() - 1);
        int groove = slider.width();
        for (int x = slider.width() - 1; x >= 0; --x)
            for (int y = 0; y < slider.height() / 2 + 2; ++y)
                if (slider.pixel(x, y) != background)
                    groove = x;
        const int grooveLeft = form.SVBRQual->mapTo(&form, QPoint(groove, 0)).x();
        QVERIFY2(q.right() + 1 < grooveLeft,
                 qPrintable(QStringLiteral("Q: ends at %1, groove starts at %2")
                                .arg(q.right())
                                .arg(grooveLeft)));
    }

    // Drop-down lists open below their box with at most their number of
    // rows, the genre list 24 of its 148, as on Windows, not screen-high.
    void dropDownRows()
    {
        TJobForm job;
        TMainForm main;
        const std::pair<QComboBox*, int> lists[] = {{job.JGenre, 24}, {main.SCBRRate, 18}};
        for (const auto& [box, rows] : lists) {
            QWidget* window = box->window();
            window->show();
            QVERIFY(QTest::qWaitForWindowExposed(window));
            box->showPopup();
            QWidget* popup = box->view()->window();
            QTRY_VERIFY(popup->isVisible());
            const int row = box->view()->sizeHintForRow(0);
            const int shown = box->view()->viewport()->height() / row;
            QVERIFY2(shown == rows, qPrintable(QStringLiteral("%1: %2 rows of %3 pixels")
                                                   .arg(box->objectName())
                                                   .arg(shown)
                                                   .arg(row)));
            QVERIFY(popup->geometry().top() >= box->mapToGlobal(QPoint(0, box->height())).y() - 1);
            box->hidePopup();
            window->hide();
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
    return RunWindowTest<TestXWindows>(argc, argv);
}

#include "test_xwindows.moc"
