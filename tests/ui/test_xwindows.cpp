// The windows as the X server sees them: run on the xcb platform under an
// Xvfb of its own (scripts/with-xvfb), never offscreen.
#include "console/ConsoleWindow.h"
#include "desktop/Fonts.h"
#include "encoder/EncoderProcess.h"
#include "info/InfoForm.h"
#include "jobs/JobForm.h"
#include "tests/support/PlasmaReference.h"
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
#include <QRegularExpression>
#include <QSlider>
#include <QStyleOptionButton>
#include <QStyleOptionGroupBox>
#include <QTabWidget>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <QtMath>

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

// The sizes of the square icons a window offers the window manager.
QList<int> XIconSizes(const QWidget* w)
{
    QCoreApplication::processEvents();
    QProcess xprop;
    xprop.start(QStringLiteral("xprop"),
                {QStringLiteral("-len"), QStringLiteral("100000000"), QStringLiteral("-id"),
                 QString::number(w->winId()), QStringLiteral("_NET_WM_ICON")});
    if (!xprop.waitForFinished(10000) || xprop.exitCode() != 0)
        return {};
    // _NET_WM_ICON(CARDINAL) = 	Icon (16 x 16): ... Icon (32 x 32): ...
    static const QRegularExpression icon(QStringLiteral("Icon \\((\\d+) x (\\d+)\\)"));
    QList<int> sizes;
    for (const auto& m : icon.globalMatch(QString::fromUtf8(xprop.readAllStandardOutput())))
        if (m.captured(1) == m.captured(2))
            sizes << m.captured(1).toInt();
    std::sort(sizes.begin(), sizes.end());
    return sizes;
}

QString XWindowName(const QWidget* w)
{
    QCoreApplication::processEvents(); // the title goes out with the next flush
    return XTextProperty(w, "_NET_WM_NAME");
}

// A widget drawn alone, without its children, in the screen's pixels.
QImage Alone(QWidget* w)
{
    const qreal ratio = w->devicePixelRatioF();
    QImage image(w->size() * ratio, QImage::Format_RGB32);
    image.setDevicePixelRatio(ratio);
    image.fill(w->palette().color(QPalette::Window));
    w->render(&image, QPoint(), QRegion(), QWidget::DrawWindowBackground);
    return image;
}

bool Ink(QRgb pixel)
{
    return qGray(pixel) < 100;
}

// How much darker than its lightest pixel the image is, in whole black
// pixels: smoothed edges count by their shade.
int InkMass(const QImage& image)
{
    int lightest = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            lightest = std::max(lightest, qGray(image.pixel(x, y)));
    qint64 sum = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            sum += lightest - qGray(image.pixel(x, y));
    return int(sum / 255);
}

// Pixels between the ink and the background: the edges of smoothed glyphs.
int SmoothedCount(const QImage& image)
{
    const QRgb background = image.pixel(0, 0);
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += image.pixel(x, y) != background && qGray(image.pixel(x, y)) > 60;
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

// The widest run of columns without ink between the first and the last
// column with ink: the gaps between letters and words.
int LargestGap(const QImage& image)
{
    const QRect ink = InkBounds(image, image.rect());
    int largest = 0, run = 0;
    for (int x = ink.left(); x <= ink.right(); ++x) {
        bool empty = true;
        for (int y = 0; y < image.height() && empty; ++y)
            empty = qGray(image.pixel(x, y)) >= 160;
        run = empty ? run + 1 : 0;
        largest = std::max(largest, run);
    }
    return largest;
}

// The text drawn in the font as a screen of that ratio shows it.
QImage TextImage(const QFont& font, const QString& text, qreal ratio)
{
    const QFontMetrics fm(font);
    QImage image(QSize(fm.horizontalAdvance(text) + 8, fm.height() + 4) * ratio,
                 QImage::Format_RGB32);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setFont(font);
    p.setPen(Qt::black);
    p.drawText(2, 2 + fm.ascent(), text);
    return image;
}

// The text drawn in the character format as a text view draws it.
QImage FormattedTextImage(const QTextCharFormat& format, const QString& text, qreal ratio)
{
    QTextDocument document;
    document.setDocumentMargin(2);
    QTextCursor(&document).insertText(text, format);
    QImage image(document.size().toSize() * ratio, QImage::Format_RGB32);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::white);
    QPainter p(&image);
    document.drawContents(&p);
    return image;
}

// The mean width of the runs of ink along the rows: how thick the strokes are.
double StrokeWidth(const QImage& image)
{
    int inked = 0, runs = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (Ink(image.pixel(x, y))) {
                ++inked;
                runs += x == 0 || !Ink(image.pixel(x - 1, y));
            }
    return runs ? double(inked) / runs : 0;
}

// Bold reads as bold when it has as much more ink than the same text in the
// regular face as the face's own bold has at its designed size, drawn from
// its bitmaps: about 1.6 times (Qt's emboldening of the regular face alone
// gives 1.2 to 1.4, which reads as medium). And it stays even: no gap between
// its letters or words is more than a pixel wider than in the regular text
// (the bold outlines of Wine's Tahoma are the regular ones, spaced wider:
// "Sa mplerate"). The figures go into the failure message.
bool ReadsBold(const QImage& bold, const QString& text, const QFont& regular, QByteArray& figures)
{
    const QImage plain = TextImage(regular, text, bold.devicePixelRatio());
    const int ink = InkMass(bold);
    const int regularInk = InkMass(plain);
    const int gap = LargestGap(bold);
    const int regularGap = LargestGap(plain);
    figures = QStringLiteral("%1 at %2: ink %3, regular %4; strokes %5 px, regular %6 px; "
                             "widest gap %7, regular %8")
                  .arg(text)
                  .arg(bold.devicePixelRatio())
                  .arg(ink)
                  .arg(regularInk)
                  .arg(StrokeWidth(bold), 0, 'f', 1)
                  .arg(StrokeWidth(plain), 0, 'f', 1)
                  .arg(gap)
                  .arg(regularGap)
                  .toUtf8();
    if (qEnvironmentVariableIsSet("FERLO_BOLD_FIGURES"))
        qInfo("%s", figures.constData());
    return ink * 100 >= regularInk * 145 && gap <= regularGap + 1;
}

// Smoothed at any scale but the designed one, where the window font's bold
// is drawn unsmoothed from the face's bitmaps.
bool SmoothedAsDesigned(const QImage& caption, QByteArray& figures)
{
    const int smoothed = SmoothedCount(caption);
    figures += QStringLiteral("; %1 smoothed pixels").arg(smoothed).toUtf8();
    return caption.devicePixelRatio() == 1.0 ? smoothed == 0 : smoothed > 0;
}

// The part of the image that a rectangle of the layout covers.
QImage Part(const QImage& image, const QRect& r)
{
    const qreal ratio = image.devicePixelRatio();
    QImage part =
        image.copy(QRectF(QPointF(r.topLeft()) * ratio, QSizeF(r.size()) * ratio).toAlignedRect());
    part.setDevicePixelRatio(ratio);
    return part;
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

    // Group captions, LPreset and the job dialog's bold check boxes read as
    // bold at every scale, evenly spaced, smoothed except at the designed
    // scale, and they still fit their places.
    void boldCaptions()
    {
        TMainForm form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QByteArray figures;
        for (QGroupBox* box : form.findChildren<QGroupBox*>()) {
            const QImage image = Alone(box);
            QStyleOptionGroupBox option;
            option.initFrom(box);
            option.text = box->title();
            option.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
            const QRect label = box->style()->subControlRect(QStyle::CC_GroupBox, &option,
                                                             QStyle::SC_GroupBoxLabel, box);
            const QImage caption = Part(image, label);
            QVERIFY2(ReadsBold(caption, box->title(), WindowFont(), figures), figures);
            QVERIFY2(SmoothedAsDesigned(caption, figures), figures);
            QVERIFY2(InkBounds(image, image.rect()).right() <
                         (box->width() - 4) * image.devicePixelRatio(),
                     qPrintable(box->title()));
        }
        const QImage preset = form.LPreset->grab().toImage();
        QVERIFY2(ReadsBold(preset, form.LPreset->text(), WindowFont(), figures), figures);
        QVERIFY2(SmoothedAsDesigned(preset, figures), figures);
        QVERIFY(form.LPreset->geometry().right() < form.SPreset->x());
    }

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
            const QImage image = Part(box->grab().toImage(), text);
            QVERIFY2(ReadsBold(image, box->text(), WindowFont(), figures), figures);
            QVERIFY2(SmoothedAsDesigned(image, figures), figures);
            QVERIFY2(box->fontMetrics().horizontalAdvance(box->text()) < text.width(),
                     qPrintable(box->text()));
            QVERIFY2(InkBounds(image, image.rect()).right() <
                         (text.width() - 2) * image.devicePixelRatio(),
                     qPrintable(box->text()));
        }
    }

    // The info window's bold labels and the help text's bold runs are the
    // bold of the about tab's own family.
    void infoWindowBold()
    {
        TInfoForm form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        const QFont tab = form.SH_About->font();
        const QString family = QFontInfo(tab).family();
        QByteArray figures;
        for (QLabel* label : {form.LWrittenBy2, form.LLAME, form.LBinaries}) {
            QCOMPARE(QFontInfo(label->font()).family(), family);
            const QFontMetrics fm(label->font());
            const QRect text = QStyle::alignedRect(
                Qt::LeftToRight, label->alignment(),
                QSize(fm.horizontalAdvance(label->text()), fm.height()), label->rect());
            const QImage image = Part(label->grab().toImage(), text.adjusted(-1, 0, 1, 0));
            QVERIFY2(ReadsBold(image, label->text(), tab, figures), figures);
        }
        form.SH_HelpShow();
        QStringList bold;
        for (QTextBlock block = form.RichEdit1->document()->begin(); block.isValid();
             block = block.next())
            for (auto it = block.begin(); !it.atEnd(); ++it) {
                const QTextFragment fragment = it.fragment();
                const QFont font = fragment.charFormat().font();
                // The headings are Verdana, bold italic.
                if (!font.bold() || font.italic() || fragment.text().trimmed().isEmpty())
                    continue;
                bold << fragment.text().trimmed();
                QCOMPARE(QFontInfo(font).family(), family);
                QFont regular = font;
                regular.setBold(false);
                regular.setStyleName(QString());
                const QImage image =
                    FormattedTextImage(fragment.charFormat(), fragment.text().trimmed(),
                                       form.RichEdit1->devicePixelRatioF());
                QVERIFY2(ReadsBold(image, fragment.text().trimmed(), regular, figures), figures);
            }
        for (const char* text : {"Version 1.0.0.x", "Sie", "mich", "extrem"})
            QVERIFY2(bold.contains(QLatin1String(text)), text);
    }

    // The logo is drawn in the screen's pixels: the bitmap has as many as the
    // box shows, the box shows them one to one, and the plasma's waves keep
    // their size in the layout.
    void logoAtDeviceResolution()
    {
        TInfoForm form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        const qreal ratio = form.LogoBox->devicePixelRatioF();
        QVERIFY(form.LogoBitmap);
        QCOMPARE(form.LogoBitmap->size(),
                 QSize(qCeil(form.LogoWidth * ratio), qCeil(form.LogoHeight * ratio)));
        QCOMPARE(form.LogoBitmap->devicePixelRatio(), ratio);
        // Above the text, the box shows the bitmap's own pixels.
        const QImage shown = form.LogoBox->grab().toImage().convertToFormat(QImage::Format_BGR888);
        const int clear = int(form.LogoText.TextTop * ratio) - 2;
        QVERIFY(clear > 4);
        QCOMPARE(shown.copy(0, 0, shown.width(), clear),
                 form.LogoBitmap->copy(0, 0, form.LogoBitmap->width(), clear));
        if (ratio == std::floor(ratio)) {
            // Every ratio-th pixel is the plasma of the unscaled logo, bit for bit.
            form.DrawPlasma();
            QImage unscaled(form.LogoWidth, form.LogoHeight, QImage::Format_BGR888);
            DrawPlasmaDirect(form.PlasmaFactors, unscaled);
            const int step = int(ratio);
            for (int y = 0; y < form.LogoHeight; ++y)
                for (int x = 0; x < form.LogoWidth; ++x)
                    if (form.LogoBitmap->pixel(x * step, y * step) != unscaled.pixel(x, y))
                        QFAIL(qPrintable(QStringLiteral("plasma differs at %1,%2").arg(x).arg(y)));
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

    // Every kind of window shows the program icon, in each of its sizes.
    void windowIcons()
    {
        const QList<int> sizes{16, 32, 48, 64, 128, 256};
        TMainForm main;
        TJobForm job;
        TInfoForm info;
        TConsoleWindow console(QStringLiteral("Ferlo - Codiere Lied.wav ..."));
        for (QWidget* w : std::initializer_list<QWidget*>{&main, &job, &info, &console}) {
            w->show();
            QVERIFY(QTest::qWaitForWindowExposed(w));
            QTRY_COMPARE(XIconSizes(w), sizes); // given once a window is painted
            w->hide();
        }
        QList<int> boxSizes{-1};
        QTimer closer;
        connect(&closer, &QTimer::timeout, [&boxSizes] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box && box->isVisible() && boxSizes == QList<int>{-1}) {
                boxSizes = XIconSizes(box);
                box->close();
            }
        });
        closer.start(20);
        TFerloApplication::ShowError(QStringLiteral("Unable to write to Ferlo389.ini"));
        QCOMPARE(boxSizes, sizes);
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
