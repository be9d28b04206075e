#include "info/InfoForm.h"

#include "desktop/Accessible.h"
#include "desktop/Fonts.h"
#include "desktop/WindowPlacement.h"
#include "info/HelpText.h"
#include "info/RtfReader.h"
#include "info/RtfText.h"

#include <QDesktopServices>
#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTextBrowser>
#include <QTimer>
#include <QUrl>
#include <QtMath>

#include <chrono>

TInfoForm* InfoForm = nullptr;

const char AuthorMail[] = "ferlo-team@example.org";

namespace {

// A label as wide as its text, unless it keeps its size for aligned text.
QLabel* Label(QWidget* parent, const char* name, int left, int top, int width, int height,
              const QString& text, const QFont& font, bool fixedSize = false)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(QLatin1String(name));
    l->setTextFormat(Qt::PlainText);
    l->setFont(font);
    l->setAlignment((fixedSize ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignTop);
    l->setGeometry(left, top, fixedSize ? width : l->sizeHint().width(), height);
    return l;
}

// The paint box: its painting is the form's.
class TLogoBox : public QWidget
{
public:
    TLogoBox(TInfoForm* form, QWidget* parent) : QWidget(parent), Form(form) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        Form->LogoBoxPaint(painter);
    }

private:
    TInfoForm* Form;
};

} // namespace

TInfoForm::TInfoForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("InfoForm"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setWindowTitle(QStringLiteral("InfoForm"));
    setFont(WindowFont());
    setFixedSize(489, 353);

    CreateControls();
    ConnectHandlers();
    KeepCentredOnScreen(this);
    FormCreate();
}

TInfoForm::~TInfoForm() = default;

void TInfoForm::CreateControls()
{
    SheetContainer = new QTabWidget(this);
    SheetContainer->setObjectName(QStringLiteral("SheetContainer"));
    SheetContainer->setGeometry(0, 0, 489, 353);
    SheetContainer->setTabPosition(QTabWidget::South);
    SheetContainer->setDocumentMode(false);

    SH_About = new QWidget;
    SH_About->setObjectName(QStringLiteral("SH_About"));
    const QFont tab = PixelFont("Tahoma", 13);
    const QFont tabBold = PixelFont("Tahoma", 13, true);
    SH_About->setFont(tab);
    SH_Help = new QWidget;
    SH_Help->setObjectName(QStringLiteral("SH_Help"));
    SheetContainer->addTab(SH_About, QStringLiteral("Über Ferlo/389"));
    SheetContainer->addTab(SH_Help, QStringLiteral("Weniger wichtige Informationen"));
    SheetContainer->setCurrentWidget(SH_About);

    // Level with the tabs, in the bottom-right corner, above the page control.
    BOK = new QPushButton(QStringLiteral("OK"), this);
    BOK->setObjectName(QStringLiteral("BOK"));
    BOK->setGeometry(456, 333, 33, 20);
    BOK->setDefault(true);

    ProceedTimer = new QTimer(this);
    ProceedTimer->setObjectName(QStringLiteral("ProceedTimer"));
    ProceedTimer->setInterval(2000);

    LogoPanel = new QFrame(SH_About);
    LogoPanel->setObjectName(QStringLiteral("LogoPanel"));
    LogoPanel->setGeometry(0, 0, 481, 129);
    LogoPanel->setFrameStyle(QFrame::WinPanel | QFrame::Sunken);
    LogoPanel->setFont(PixelFont("Verdana", 64, true, true));
    LogoBox = new TLogoBox(this, LogoPanel);
    LogoBox->setObjectName(QStringLiteral("LogoBox"));
    LogoBox->setGeometry(LogoPanel->contentsRect());

    const QFont title = PixelFont("Verdana", 19, false, true);
    LTitle1 = Label(SH_About, "LTitle1", 0, 130, 481, 23,
                    QStringLiteral("grafisches Frontend für LAME 3.89,"), title, true);
    LTitle2 = Label(SH_About, "LTitle2", 0, 154, 481, 23,
                    QStringLiteral("den »one and only« Freeware MP3-Encoder"), title, true);
    LWrittenBy1 =
        Label(SH_About, "LWrittenBy1", 147, 192, 93, 16, QStringLiteral("geschrieben von"), tab);
    LWrittenBy2 =
        Label(SH_About, "LWrittenBy2", 245, 192, 88, 16, QStringLiteral("dem Ferlo-Team"), tabBold);
    LMail = Label(SH_About, "LMail", 150, 208, 40, 16, QStringLiteral("E-Mail:"), tab);
    AMail = Label(SH_About, "AMail", 194, 208, 135, 16, QLatin1String(AuthorMail), tab);
    LMySite = Label(SH_About, "LMySite", 108, 224, 66, 16, QStringLiteral("Homepage:"), tab);
    AMySite = Label(SH_About, "AMySite", 178, 224, 195, 16,
                    QStringLiteral("https://ferlo.example.org/"), tab);
    LLAME =
        Label(SH_About, "LLAME", 96, 256, 138, 16, QStringLiteral("Die LAME-Homepage:"), tabBold);
    ALAME = Label(SH_About, "ALAME", 240, 256, 139, 16,
                  QStringLiteral("https://lame.sourceforge.io/"), tab);
    LBinaries = Label(SH_About, "LBinaries", 0, 280, 481, 16,
                      QStringLiteral("Die neueste LAME-Version für Win32 gibt's z.B. unter:"),
                      tabBold, true);
    ABinaries = Label(SH_About, "ABinaries", 144, 296, 191, 16,
                      QStringLiteral("https://lame.sourceforge.io/links.php#Binaries"), tab, true);
    // The address is longer than the designed box: widen it about its centre.
    const int needed = ABinaries->sizeHint().width();
    if (needed > ABinaries->width())
        ABinaries->setGeometry(ABinaries->geometry().center().x() + 1 - needed / 2, 296, needed,
                               16);
    for (QLabel* a : {AMail, AMySite, ALAME, ABinaries}) {
        a->setCursor(Qt::PointingHandCursor);
        MarkAsLink(a);
    }

    RichEdit1 = new QTextBrowser(SH_Help);
    RichEdit1->setObjectName(QStringLiteral("RichEdit1"));
    RichEdit1->setGeometry(0, 0, 481, 325);
    RichEdit1->setFrameShape(QFrame::NoFrame);
    RichEdit1->setReadOnly(true);
    RichEdit1->setOpenLinks(false);
    RichEdit1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    RichEdit1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    RichEdit1->setAccessibleName(SheetContainer->tabText(1));
    LogoPanel->setAccessibleName(QStringLiteral("Ferlo/389")); // the text the logo shows
}

void TInfoForm::ConnectHandlers()
{
    connect(BOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(ProceedTimer, &QTimer::timeout, this, &TInfoForm::ProceedTimerTimer);

    MouseMoveLinks = {{AMail, 1}, {AMySite, 2}, {ALAME, 3}, {ABinaries, 4}};
    for (QObject* o : std::initializer_list<QObject*>{
             SheetContainer, SheetContainer->tabBar(), SH_About, LogoPanel, LogoBox, LTitle1,
             LTitle2, LWrittenBy1, LWrittenBy2, LMail, LMySite, LLAME, LBinaries, BOK})
        MouseMoveLinks.insert(o, 0);
    for (auto i = MouseMoveLinks.cbegin(); i != MouseMoveLinks.cend(); ++i) {
        static_cast<QWidget*>(i.key())->setMouseTracking(true);
        i.key()->installEventFilter(this);
    }
    // Shown and hidden with their page.
    SH_About->installEventFilter(this);
    SH_Help->installEventFilter(this);
}

void TInfoForm::FormCreate()
{
    Random.seed(quint32(std::chrono::system_clock::now().time_since_epoch().count()));
    LogoWidth = LogoBox->width();
    LogoHeight = LogoBox->height();
    LogoText = MeasureLogoText(LogoPanel->font(), LogoWidth, LogoHeight);
    ActiveLink = 0;
    HelpLoaded = false;
}

void TInfoForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

void TInfoForm::hideEvent(QHideEvent* event)
{
    QDialog::hideEvent(event);
    if (!event->spontaneous())
        FormHide();
}

void TInfoForm::FormShow()
{
    // In the screen's own pixels, so that a scaled window shows the logo as
    // sharp as an unscaled one.
    const qreal ratio = LogoBox->devicePixelRatioF();
    LogoBitmap = std::make_unique<QImage>(qCeil(LogoWidth * ratio), qCeil(LogoHeight * ratio),
                                          QImage::Format_BGR888);
    LogoBitmap->setDevicePixelRatio(ratio);
    RandomizePlasma();
    DrawPlasma();
    BlurLogo();
    if (SheetContainer->currentWidget() == SH_About)
        SH_AboutShow();
    HighlightLink(0);
}

void TInfoForm::FormHide()
{
    SH_AboutHide();
    LogoBitmap.reset();
}

bool TInfoForm::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseMove: {
        const auto i = MouseMoveLinks.constFind(watched);
        if (i == MouseMoveLinks.cend())
            break;
        HighlightLink(i.value());
        // A link keeps its move, so that the page beneath does not clear it again.
        return i.value() != 0;
    }
    case QEvent::MouseButtonRelease: {
        const auto* e = static_cast<QMouseEvent*>(event);
        auto* label = qobject_cast<QLabel*>(watched);
        if (e->button() != Qt::LeftButton || !label || MouseMoveLinks.value(label) == 0 ||
            !label->rect().contains(e->position().toPoint()))
            break;
        if (label == AMail)
            AMailClick();
        else
            URLClick(label);
        return true;
    }
    case QEvent::Show:
        if (watched == SH_About)
            SH_AboutShow();
        else if (watched == SH_Help)
            SH_HelpShow();
        break;
    case QEvent::Hide:
        if (watched == SH_About)
            SH_AboutHide();
        break;
    default:
        break;
    }
    return QDialog::eventFilter(watched, event);
}

QLabel* TInfoForm::Link(int link) const
{
    QLabel* const links[] = {nullptr, AMail, AMySite, ALAME, ABinaries};
    return link >= 1 && link <= 4 ? links[link] : nullptr;
}

namespace {

void SetLook(QLabel* label, const QColor& colour, bool underline)
{
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, colour);
    label->setPalette(p);
    QFont f = label->font();
    f.setUnderline(underline);
    label->setFont(f);
}

} // namespace

void TInfoForm::HighlightLink(int link)
{
    if (link == ActiveLink)
        return;
    if (QLabel* old = Link(ActiveLink))
        SetLook(old, Qt::black, false);
    ActiveLink = link;
    if (QLabel* now = Link(link))
        SetLook(now, Qt::blue, true);
}

void TInfoForm::URLClick(QLabel* sender)
{
    QDesktopServices::openUrl(QUrl(sender->text()));
}

void TInfoForm::AMailClick()
{
    QDesktopServices::openUrl(QUrl(QStringLiteral("mailto:") + QLatin1String(AuthorMail)));
}

void TInfoForm::SH_AboutShow()
{
    ProceedTimer->start();
}

void TInfoForm::SH_AboutHide()
{
    ProceedTimer->stop();
}

void TInfoForm::SH_HelpShow()
{
    if (HelpLoaded)
        return;
    FillTextDocument(*RichEdit1->document(), ReadRtf(QByteArrayView(HelpText, qstrlen(HelpText))));
    HelpLoaded = true;
}

void TInfoForm::RandomizePlasma()
{
    ::RandomizePlasma(PlasmaFactors, [this] { return Random.generateDouble(); });
}

void TInfoForm::DrawPlasma()
{
    // The waves keep their size in the layout's pixels: a device pixel at
    // x stands at x / ratio, so every divisor grows by the ratio (at 1 the
    // factors are used as they are).
    TPlasmaFactors scaled = PlasmaFactors;
    const auto ratio = float(LogoBitmap->devicePixelRatio());
    for (auto& channel : scaled.F)
        for (auto& term : channel)
            for (float& factor : term)
                factor *= ratio;
    ::DrawPlasma(scaled, *LogoBitmap);
}

void TInfoForm::BlurLogo()
{
    ::BlurLogo(*LogoBitmap, LogoText, palette().color(QPalette::WindowText));
}

void TInfoForm::ProceedTimerTimer()
{
    if (!LogoBitmap)
        return;
    BlurLogo();
    LogoBox->repaint(); // at once, as the step's own drawing
}

void TInfoForm::LogoBoxPaint(QPainter& painter)
{
    PaintLogo(painter, LogoBitmap.get(), LogoText);
}
