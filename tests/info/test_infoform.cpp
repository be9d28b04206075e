// The info window: layout, links, logo timer and bitmap, help tab, and the
// main window's info button.
#include "encoder/EncoderProcess.h"
#include "info/InfoForm.h"
#include "tests/support/PlasmaReference.h"
#include "ui/MainForm.h"

#include <QDesktopServices>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTimer>
#include <QToolButton>

#include <memory>

#ifdef Q_OS_WIN
#include "desktop/WindowsApi.h"
#endif

namespace {

// Stands in for the desktop: records what would have been opened.
class TUrlCatcher : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> Urls;
public slots:
    void Open(const QUrl& url) { Urls << url; }
};

// Counts the look changes a widget goes through.
class TLookCounter : public QObject
{
public:
    int Changes = 0;
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::PaletteChange || e->type() == QEvent::FontChange)
            ++Changes;
        return false;
    }
};

class TMoveSpy : public QObject
{
public:
    bool Seen = false;
    bool eventFilter(QObject*, QEvent* e) override
    {
        Seen = Seen || e->type() == QEvent::MouseMove;
        return false;
    }
};

bool Highlighted(const QLabel* l)
{
    return l->palette().color(QPalette::WindowText) == QColor(0, 0, 255) && l->font().underline();
}

bool Plain(const QLabel* l)
{
    return l->palette().color(QPalette::WindowText) == QColor(0, 0, 0) && !l->font().underline();
}

} // namespace

class TestInfoForm : public QObject
{
    Q_OBJECT
    std::unique_ptr<TInfoForm> form;
    TUrlCatcher catcher;

    bool Open()
    {
        form->show();
        return QTest::qWaitForWindowExposed(form.get());
    }
    // Moves the mouse onto the widget and waits for the move to arrive there
    // (at once offscreen, a moment later from an X server).
    bool Move(QWidget* w, QPoint at = QPoint(-1, -1))
    {
        TMoveSpy spy;
        w->installEventFilter(&spy);
        const QPoint to = at.x() < 0 ? w->rect().center() : at;
        QTest::mouseMove(w, to);
#ifdef Q_OS_WIN
        // Wine puts the cursor there but sends no move for it: the last
        // pixel of the way comes from the mouse itself, as a user's hand gives.
        if (QGuiApplication::platformName() == QLatin1String("windows")) {
            const QPoint global = w->mapToGlobal(to);
            ::SetCursorPos(global.x() - 1, global.y());
            INPUT in{};
            in.type = INPUT_MOUSE;
            in.mi.dx = 1;
            in.mi.dwFlags = MOUSEEVENTF_MOVE;
            ::SendInput(1, &in, sizeof in);
        }
#endif
        const bool arrived = QTest::qWaitFor([&spy] { return spy.Seen; }, 2000);
        w->removeEventFilter(&spy);
        return arrived;
    }
    QList<QLabel*> Links() const
    {
        return {form->AMail, form->AMySite, form->ALAME, form->ABinaries};
    }

private slots:
    void initTestCase()
    {
        for (const char* scheme : {"https", "mailto"})
            QDesktopServices::setUrlHandler(QLatin1String(scheme), &catcher, "Open");
    }
    void cleanupTestCase()
    {
        for (const char* scheme : {"https", "mailto"})
            QDesktopServices::unsetUrlHandler(QLatin1String(scheme));
    }
    void init()
    {
        form = std::make_unique<TInfoForm>();
        catcher.Urls.clear();
    }
    void cleanup()
    {
        form.reset();
    }

    void window();
    void aboutControls_data();
    void aboutControls();
    void logoLifecycle();
    void timerStep();
    void logoPaint();
    void linkHighlight();
    void linkClearers();
    void linkClicks();
    void helpLoadedOnce();
    void infoButtonOpensModally();
};

void TestInfoForm::window()
{
    QCOMPARE(form->size(), QSize(489, 353));
    QCOMPARE(form->minimumSize(), form->maximumSize());
    QCOMPARE(form->windowTitle(), QStringLiteral("InfoForm"));
    const Qt::WindowFlags flags = form->windowFlags();
    QVERIFY(!(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    QCOMPARE(form->font().pixelSize(), 11);

    QTabWidget* tabs = form->SheetContainer;
    QCOMPARE(tabs->geometry(), QRect(0, 0, 489, 353));
    QCOMPARE(tabs->tabPosition(), QTabWidget::South);
    QCOMPARE(tabs->count(), 2);
    QCOMPARE(tabs->tabText(0), QStringLiteral("Über Ferlo/389"));
    QCOMPARE(tabs->tabText(1), QStringLiteral("Weniger wichtige Informationen"));
    QCOMPARE(tabs->currentWidget(), form->SH_About);
    QCOMPARE(form->SH_About->font().pixelSize(), 13);

    QCOMPARE(form->BOK->geometry(), QRect(456, 333, 33, 20));
    QCOMPARE(form->BOK->text(), QStringLiteral("OK"));
    // Centred with its frame as it shows, where the frame is known by then
    // (Windows): a window that moves a moment later jumps under the pointer.
    form->show();
    const QPoint centre = form->screen()->geometry().center();
    QVERIFY2((form->frameGeometry().center() - centre).manhattanLength() <= 2,
             qPrintable(QStringLiteral("frame centred at %1,%2, screen centre %3,%4")
                            .arg(form->frameGeometry().center().x())
                            .arg(form->frameGeometry().center().y())
                            .arg(centre.x())
                            .arg(centre.y())));
    QVERIFY(Open());
    QCOMPARE(form->childAt(form->BOK->geometry().center()), form->BOK); // above the tabs
    QVERIFY(tabs->tabBar()->geometry().bottom() >= 333);                // level with them
    QVERIFY(form->SH_About->width() >= 481 && form->SH_About->height() >= 325);

    QCOMPARE(form->ProceedTimer->interval(), 2000);
    QTextBrowser* help = form->RichEdit1;
    QCOMPARE(help->geometry(), QRect(0, 0, 481, 325));
    QVERIFY(help->isReadOnly());
    QCOMPARE(help->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QVERIFY(help->document()->isEmpty());

    QSignalSpy accepted(form.get(), &QDialog::accepted);
    QTest::mouseClick(form->BOK, Qt::LeftButton);
    QCOMPARE(accepted.count(), 1);
    QVERIFY(!form->isVisible());
}

void TestInfoForm::aboutControls_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("geometry"); // width -1: as wide as the text
    QTest::addColumn<QString>("caption");
    QTest::addColumn<int>("pixels");
    QTest::addColumn<bool>("bold");
    QTest::addColumn<bool>("italic");

    const auto row = [](const char* name, QRect r, const QString& caption, int pixels,
                        bool bold = false, bool italic = false) {
        QTest::newRow(name) << QString::fromLatin1(name) << r << caption << pixels << bold
                            << italic;
    };
    row("LTitle1", {0, 130, 481, 23}, QStringLiteral("grafisches Frontend für LAME 3.89,"), 19,
        false, true);
    row("LTitle2", {0, 154, 481, 23}, QStringLiteral("den »one and only« Freeware MP3-Encoder"), 19,
        false, true);
    row("LWrittenBy1", {147, 192, -1, 16}, QStringLiteral("geschrieben von"), 13);
    row("LWrittenBy2", {245, 192, -1, 16}, QStringLiteral("dem Ferlo-Team"), 13, true);
    row("LMail", {150, 208, -1, 16}, QStringLiteral("E-Mail:"), 13);
    row("AMail", {194, 208, -1, 16}, QStringLiteral("ferlo-team@example.org"), 13);
    row("LMySite", {108, 224, -1, 16}, QStringLiteral("Homepage:"), 13);
    row("AMySite", {178, 224, -1, 16}, QStringLiteral("https://ferlo.example.org/"), 13);
    row("LLAME", {96, 256, -1, 16}, QStringLiteral("Die LAME-Homepage:"), 13, true);
    row("ALAME", {240, 256, -1, 16}, QStringLiteral("https://lame.sourceforge.io/"), 13);
    row("LBinaries", {0, 280, 481, 16},
        QStringLiteral("Die neueste LAME-Version für Win32 gibt's z.B. unter:"), 13, true);
    row("ABinaries", {144, 296, 191, 16},
        QStringLiteral("https://lame.sourceforge.io/links.php#Binaries"), 13);
}

void TestInfoForm::aboutControls()
{
    QFETCH(QString, name);
    QFETCH(QRect, geometry);
    QFETCH(QString, caption);
    QFETCH(int, pixels);
    QFETCH(bool, bold);
    QFETCH(bool, italic);
    auto* l = form->SH_About->findChild<QLabel*>(name, Qt::FindDirectChildrenOnly);
    QVERIFY(l);
    QCOMPARE(l->text(), caption);
    QCOMPARE(l->font().pixelSize(), pixels);
    QCOMPARE(l->font().bold(), bold);
    QCOMPARE(l->font().italic(), italic);
    const QRect g = l->geometry();
    if (geometry.width() < 0) {
        QCOMPARE(g.topLeft(), geometry.topLeft());
        QCOMPARE(g.size(), QSize(l->sizeHint().width(), geometry.height()));
        QCOMPARE(l->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignLeft);
    } else {
        // Centred in a box of its own, which a longer text widens about its centre.
        QCOMPARE(g.top(), geometry.top());
        QCOMPARE(g.height(), geometry.height());
        QCOMPARE(g.width(), qMax(geometry.width(), l->sizeHint().width()));
        QVERIFY(qAbs(2 * g.left() + g.width() - (2 * geometry.left() + geometry.width())) <= 2);
        QCOMPARE(l->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    }
    const bool link = name.startsWith(QLatin1Char('A'));
    QCOMPARE(l->cursor().shape(), link ? Qt::PointingHandCursor : Qt::ArrowCursor);

    QCOMPARE(form->LogoPanel->geometry(), QRect(0, 0, 481, 129));
    QCOMPARE(form->LogoBox->geometry(), QRect(2, 2, 477, 125));
    QCOMPARE(form->LogoWidth, 477);
    QCOMPARE(form->LogoHeight, 125);
    const QFont logo = form->LogoText.Font;
    QVERIFY(logo.pixelSize() == 64 && logo.bold() && logo.italic());
}

void TestInfoForm::logoLifecycle()
{
    QVERIFY(!form->LogoBitmap);
    QVERIFY(!form->ProceedTimer->isActive());
    QVERIFY(Open());
    QVERIFY(form->LogoBitmap);
    QCOMPARE(form->LogoBitmap->size(), QSize(477, 125));
    QCOMPARE(form->LogoBitmap->format(), QImage::Format_BGR888);
    QVERIFY(form->ProceedTimer->isActive());
    // Opened with a new pattern, stamped and blurred once.
    QImage want(477, 125, QImage::Format_BGR888);
    DrawPlasma(form->PlasmaFactors, want);
    BlurLogo(want, form->LogoText, form->palette().color(QPalette::WindowText));
    QVERIFY(SamePixels(*form->LogoBitmap, want));
    const TPlasmaFactors first = form->PlasmaFactors;
    const QImage firstImage = *form->LogoBitmap;

    // The help tab stops the animation, the about tab resumes it on the same bitmap.
    const QImage* bitmap = form->LogoBitmap.get();
    form->SheetContainer->setCurrentWidget(form->SH_Help);
    QVERIFY(!form->ProceedTimer->isActive());
    QCOMPARE(form->LogoBitmap.get(), bitmap);
    form->SheetContainer->setCurrentWidget(form->SH_About);
    QVERIFY(form->ProceedTimer->isActive());

    form->hide();
    QVERIFY(!form->ProceedTimer->isActive());
    QVERIFY(!form->LogoBitmap);
    form->ProceedTimerTimer(); // no step without a bitmap
    QVERIFY(!form->LogoBitmap);

    QVERIFY(Open());
    QVERIFY(std::memcmp(&first, &form->PlasmaFactors, sizeof first) != 0);
    QVERIFY(!SamePixels(firstImage, *form->LogoBitmap));

    // Closed on the help tab, it opens there, without the timer until the
    // about tab shows.
    form->SheetContainer->setCurrentWidget(form->SH_Help);
    form->hide();
    QVERIFY(Open());
    QCOMPARE(form->SheetContainer->currentWidget(), form->SH_Help);
    QVERIFY(form->LogoBitmap);
    QVERIFY(!form->ProceedTimer->isActive());
    form->SheetContainer->setCurrentWidget(form->SH_About);
    QVERIFY(form->ProceedTimer->isActive());
}

void TestInfoForm::timerStep()
{
    QVERIFY(Open());
    QImage want = *form->LogoBitmap;
    BlurLogo(want, form->LogoText, form->palette().color(QPalette::WindowText));
    int painted = 0;
    class TPaintCounter : public QObject
    {
    public:
        int& Count;
        explicit TPaintCounter(int& c) : Count(c) {}
        bool eventFilter(QObject*, QEvent* e) override
        {
            Count += e->type() == QEvent::Paint;
            return false;
        }
    } counter(painted);
    form->LogoBox->installEventFilter(&counter);
    form->ProceedTimerTimer();
    QVERIFY(SamePixels(*form->LogoBitmap, want));
    QCOMPARE(painted, 1); // drawn at once, not queued
    form->LogoBox->removeEventFilter(&counter);
}

void TestInfoForm::logoPaint()
{
    QVERIFY(Open());
    const QImage shown = form->LogoBox->grab().toImage();
    QCOMPARE(shown.size(), QSize(477, 125));
    QCOMPARE(shown.pixelColor(0, 0), QColor(228, 228, 228));
    int ferlo = 0, suffix = 0;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x) {
            const QColor c = shown.pixelColor(x, y);
            if (c == QColor(0, 128, 255))
                ferlo += x < form->LogoText.SuffixLeft + 8;
            else if (c == QColor(232, 112, 0))
                suffix += x >= form->LogoText.SuffixLeft - 8;
        }
    QVERIFY(ferlo > 500);
    QVERIFY(suffix > 500);
}

void TestInfoForm::linkHighlight()
{
    QVERIFY(Open());
    for (QLabel* l : Links())
        QVERIFY(!Highlighted(l));
    QVERIFY(Move(form->AMail));
    QCOMPARE(form->ActiveLink, 1);
    QVERIFY(Highlighted(form->AMail));

    // Straight onto the next link: both change in one step.
    QVERIFY(Move(form->AMySite));
    QCOMPARE(form->ActiveLink, 2);
    QVERIFY(Plain(form->AMail));
    QVERIFY(Highlighted(form->AMySite));

    TLookCounter looks;
    form->AMySite->installEventFilter(&looks);
    for (int x = 2; x < form->AMySite->width(); x += 20)
        QVERIFY(Move(form->AMySite, QPoint(x, 8)));
    QCOMPARE(looks.Changes, 0);
    QCOMPARE(form->ActiveLink, 2);
    form->AMySite->removeEventFilter(&looks);

    // Closed while highlighted, reopened plain.
    QVERIFY(Move(form->ABinaries));
    QVERIFY(Highlighted(form->ABinaries));
    form->hide();
    QVERIFY(Open());
    QCOMPARE(form->ActiveLink, 0);
    for (QLabel* l : Links())
        QVERIFY(!Highlighted(l));
}

void TestInfoForm::linkClearers()
{
    QVERIFY(Open());
    const struct
    {
        QWidget* Widget;
        QPoint At;
    } clearers[] = {
        {form->LogoBox, {}},
        {form->LogoPanel, {0, 0}},
        {form->LTitle1, {}},
        {form->LMail, {}},
        {form->LLAME, {}},
        {form->LBinaries, {10, 8}},
        {form->SH_About, {20, 200}},
        {form->SheetContainer->tabBar(), {}},
        {form->BOK, {}},
    };
    for (const auto& c : clearers) {
        QVERIFY(Move(form->ALAME));
        QCOMPARE(form->ActiveLink, 3);
        QVERIFY(Move(c.Widget, c.At.isNull() ? c.Widget->rect().center() : c.At));
        QVERIFY2(form->ActiveLink == 0, qPrintable(c.Widget->objectName()));
        QVERIFY(Plain(form->ALAME));
    }
}

void TestInfoForm::linkClicks()
{
    QVERIFY(Open());
    QTest::mouseClick(form->ALAME, Qt::LeftButton);
    QTest::mouseClick(form->AMySite, Qt::LeftButton);
    QTest::mouseClick(form->ABinaries, Qt::LeftButton);
    QTest::mouseClick(form->AMail, Qt::LeftButton);
    QTest::mouseClick(form->LLAME, Qt::LeftButton); // a plain label opens nothing
    QTest::mouseClick(form->ALAME, Qt::RightButton);
    const QList<QUrl> want = {QUrl(form->ALAME->text()), QUrl(form->AMySite->text()),
                              QUrl(form->ABinaries->text()),
                              QUrl(QStringLiteral("mailto:ferlo-team@example.org"))};
    QCOMPARE(catcher.Urls, want);
    QCOMPARE(catcher.Urls[0].toString(), QStringLiteral("https://lame.sourceforge.io/"));
    QCOMPARE(catcher.Urls[2].toString(),
             QStringLiteral("https://lame.sourceforge.io/links.php#Binaries"));
    QVERIFY(form->isVisible());
}

void TestInfoForm::helpLoadedOnce()
{
    QVERIFY(!form->HelpLoaded);
    QVERIFY(Open());
    QVERIFY(!form->HelpLoaded); // not before the tab shows
    form->SheetContainer->setCurrentWidget(form->SH_Help);
    QVERIFY(form->HelpLoaded);
    QTextDocument* doc = form->RichEdit1->document();
    QVERIFY(doc->toPlainText().startsWith(QLatin1String("Allgemeine Bedienung")));

    QSignalSpy changes(doc, &QTextDocument::contentsChanged);
    form->SheetContainer->setCurrentWidget(form->SH_About);
    form->SheetContainer->setCurrentWidget(form->SH_Help);
    form->hide();
    QVERIFY(Open());
    form->SheetContainer->setCurrentWidget(form->SH_About);
    form->SheetContainer->setCurrentWidget(form->SH_Help);
    QCOMPARE(changes.count(), 0);
    QCOMPARE(form->RichEdit1->document(), doc);
}

void TestInfoForm::infoButtonOpensModally()
{
    // The main window keeps its preset file in the current folder, and
    // warns at start when there is no encoder.
    QTemporaryDir dir;
    const QString old = QDir::currentPath();
    QVERIFY(QDir::setCurrent(dir.path()));
    const bool found = EncoderFound;
    EncoderFound = true;
    {
        TMainForm main;
        main.show();
        InfoForm = form.get();
        bool checked = false;
        QTimer::singleShot(0, this, [&] {
            checked = form->isVisible() && form->isModal() &&
                      QApplication::activeModalWidget() == form.get() &&
                      form->ProceedTimer->isActive();
            form->BOK->click();
        });
        main.BInfo->click();
        InfoForm = nullptr;
        QVERIFY(checked);
        QVERIFY(!form->isVisible());
        QVERIFY(!form->LogoBitmap);
    }
    EncoderFound = found;
    QDir::setCurrent(old);
}

int RunInfoFormTests(int argc, char** argv)
{
    TestInfoForm t;
    return QTest::qExec(&t, argc, argv);
}

#include "test_infoform.moc"
