#include "jobs/BatchWindow.h"

#include "console/ConsolePlaces.h"
#include "desktop/TaskbarProgress.h"
#include "desktop/WindowPlacement.h"
#include "tags/SourceLength.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QThread>
#include <QVBoxLayout>

namespace {

// The running files listed by name; the rest are counted.
constexpr int RunningListed = 4;
constexpr int FailedListed = 3;
constexpr int WindowWidth = 360;
// The frame around the window before the window manager has drawn one.
const QSize Decoration(8, 32);

QString NameOf(const QString& path)
{
    return FileNameOf(path);
}

} // namespace

TBatchProgressWindow& TBatchProgressWindow::ForBatch(const QStringList& sources)
{
    // One window serves every batch, as one console serves every run of its
    // slot: a native window is not made and destroyed per batch.
    static QPointer<TBatchProgressWindow> window;
    if (!window) {
        window = new TBatchProgressWindow;
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, window, [] { delete window; });
    }
    window->Start(sources);
    return *window;
}

TBatchProgressWindow::TBatchProgressWindow() : QWidget(nullptr)
{
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    // It comes up where the user was working, as the consoles do, without
    // taking the keyboard; its end is not the program's.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_QuitOnClose, false);

    m_count = new QLabel(this);
    QFont bold = m_count->font();
    bold.setBold(true);
    m_count->setFont(bold);
    m_bar = new QProgressBar(this);
    m_bar->setRange(0, BarRange);
    m_bar->setTextVisible(false);
    m_bar->setAccessibleName(QStringLiteral("Fortschritt"));
    m_left = new QLabel(this);
    m_runningCaption = new QLabel(QStringLiteral("Jetzt:"), this);
    m_running = new QLabel(this);
    m_running->setTextFormat(Qt::PlainText);
    m_running->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_runningCaption->setBuddy(m_running);
    m_failed = new QLabel(this);
    m_failed->setTextFormat(Qt::PlainText);
    m_failed->setWordWrap(true);
    m_cancel = new QPushButton(QStringLiteral("Alle abbrechen"), this);
    connect(m_cancel, &QPushButton::clicked, this, &TBatchProgressWindow::AskCancel);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_count);
    layout->addWidget(m_bar);
    layout->addWidget(m_left);
    auto* running = new QHBoxLayout;
    running->addWidget(m_runningCaption, 0, Qt::AlignTop);
    running->addWidget(m_running, 1);
    layout->addLayout(running);
    layout->addWidget(m_failed);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_cancel);
    layout->addLayout(buttons);
    setFixedWidth(WindowWidth);
    // Room for the whole list of running files, so the window keeps its size.
    m_running->setText(QString(RunningListed, QLatin1Char('\n')));
    m_failed->setText(QStringLiteral(" "));
    setFixedHeight(sizeHint().height());

    m_taskbar = std::make_unique<TTaskbarProgress>(this);
    m_tick.setInterval(1000);
    connect(&m_tick, &QTimer::timeout, this, &TBatchProgressWindow::Refresh);
}

TBatchProgressWindow::~TBatchProgressWindow()
{
    StopReading();
}

void TBatchProgressWindow::StopReading()
{
    m_stopReading = true;
    if (m_reader) {
        m_reader->wait();
        delete m_reader;
        m_reader = nullptr;
    }
    m_stopReading = false;
}

void TBatchProgressWindow::Start(const QStringList& sources)
{
    StopReading();
    // A length read for an earlier batch does not count for this one.
    const int batch = ++m_batch;
    m_sources = sources;
    m_progress = TBatchProgress(size_t(sources.size()));
    m_failedNames.clear();
    m_clock.invalidate();
    m_tick.stop();
    m_cancelled = m_asking = m_over = m_lengthsRead = false;
    m_barShown = 0;
    CancelAll = nullptr;
    setWindowTitle(QStringLiteral("Ferlo - %1 Dateien").arg(sources.size()));
    // The sources' lengths from their headers, in list order, off the GUI
    // thread: the first run need not wait for them, nor a slow disk hold
    // the batch up. Until a job's length is in, it weighs as the known ones
    // do on average (by count while none is known).
    m_reader = QThread::create([this, batch, sources] {
        for (int i = 0; i < sources.size() && !m_stopReading.load(); ++i) {
            const double seconds = SourceSeconds(sources[i]);
            if (seconds > 0 && !m_stopReading.load())
                QMetaObject::invokeMethod(
                    this,
                    [this, batch, i, seconds] {
                        if (batch == m_batch)
                            m_progress.SetSeconds(size_t(i), seconds);
                    },
                    Qt::QueuedConnection);
        }
        if (!m_stopReading.load())
            QMetaObject::invokeMethod(
                this,
                [this, batch] {
                    if (batch != m_batch)
                        return;
                    m_lengthsRead = true;
                    Refresh();
                },
                Qt::QueuedConnection);
    });
    m_reader->start(QThread::LowPriority);
    Refresh();
}

void TBatchProgressWindow::Begin()
{
    m_clock.start();
    m_tick.start();
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        int least = 0;
        const QSize console = ConsoleFrameSize(&least);
        const TConsoleArea area =
            ConsoleAreaBeside(screen->availableGeometry(), console, least, size() + Decoration);
        m_consoleArea = area.Consoles;
        // Wayland places windows itself.
        if (!OnWayland())
            move(area.Window.topLeft());
    }
    Refresh();
    show();
}

double TBatchProgressWindow::Seconds() const
{
    return m_clock.isValid() ? m_clock.elapsed() / 1000.0 : 0.0;
}

void TBatchProgressWindow::Skip(size_t job)
{
    m_progress.Skip(job);
    Refresh();
}

void TBatchProgressWindow::Started(size_t job)
{
    m_progress.Started(job, Seconds());
    Refresh();
}

void TBatchProgressWindow::Ended(size_t job, const std::optional<TRunFailure>& failure)
{
    m_progress.Ended(job, failure.has_value(), Seconds());
    if (failure && job < size_t(m_sources.size()))
        m_failedNames << NameOf(m_sources[int(job)]);
    Refresh();
}

void TBatchProgressWindow::Finish()
{
    m_over = true;
    m_tick.stop();
    m_taskbar->Clear();
    Refresh();
    hide();
}

QString TBatchProgressWindow::CountText() const
{
    return BatchCountText(m_progress.Done(), m_progress.Total());
}

QString TBatchProgressWindow::TimeLeft() const
{
    if (m_over || m_cancelled)
        return QString();
    const std::optional<double> left = m_progress.SecondsLeft(Seconds());
    return left ? TimeLeftText(*left) : QString();
}

QString TBatchProgressWindow::RunningText() const
{
    const std::vector<size_t> running = m_progress.Running();
    QStringList names;
    for (size_t i = 0; i < running.size() && int(i) < RunningListed; ++i)
        names << NameOf(m_sources[int(running[i])]);
    if (int(running.size()) > RunningListed)
        names.last() = QStringLiteral("und %1 weitere").arg(running.size() - RunningListed + 1);
    return names.join(QLatin1Char('\n'));
}

QString TBatchProgressWindow::FailedText() const
{
    const int failed = m_progress.Failed();
    if (failed == 0)
        return QString();
    QStringList last = m_failedNames.mid(std::max(0, int(m_failedNames.size()) - FailedListed));
    QString text = QStringLiteral("Nicht codiert: %1").arg(failed);
    text += QLatin1String(" (") + last.join(QLatin1String(", "));
    if (failed > last.size())
        text += QLatin1String(", ...");
    return text + QLatin1Char(')');
}

int TBatchProgressWindow::BarValue() const
{
    // A length that comes in late may weigh the jobs done less: the bar
    // stays where it was rather than go back.
    return std::max(m_barShown, int(qRound(m_progress.Share(Seconds()) * BarRange)));
}

void TBatchProgressWindow::Refresh()
{
    m_count->setText(CountText());
    m_barShown = BarValue();
    m_bar->setValue(m_barShown);
    m_left->setText(TimeLeft());
    const QFontMetrics fm(m_running->font());
    QStringList lines;
    for (const QString& line : RunningText().split(QLatin1Char('\n')))
        lines << fm.elidedText(line, Qt::ElideMiddle, m_running->width());
    m_running->setText(lines.join(QLatin1Char('\n')));
    m_failed->setText(FailedText());
    m_cancel->setEnabled(!m_over && !m_cancelled);
    if (!m_over && isVisible())
        m_taskbar->Show(double(m_barShown) / BarRange, m_progress.Total() - m_progress.Done());
    emit changed();
}

void TBatchProgressWindow::AskCancel()
{
    if (m_over || m_cancelled || m_asking)
        return;
    m_asking = true;
    QMessageBox box(QMessageBox::Question, QStringLiteral("Ferlo"),
                    QStringLiteral("Alle Läufe abbrechen? Die Dateien, die noch nicht fertig "
                                   "sind, werden nicht codiert."),
                    QMessageBox::Yes | QMessageBox::No, this);
    box.setDefaultButton(QMessageBox::No);
    const bool yes = box.exec() == QMessageBox::Yes;
    m_asking = false;
    if (!yes || m_over || m_cancelled)
        return;
    m_cancelled = true;
    if (CancelAll)
        CancelAll();
    Refresh();
}

void TBatchProgressWindow::closeEvent(QCloseEvent* event)
{
    // Closing it is "Alle abbrechen"; the batch's end closes it for good.
    if (m_over) {
        event->accept();
        return;
    }
    event->ignore();
    QMetaObject::invokeMethod(this, &TBatchProgressWindow::AskCancel, Qt::QueuedConnection);
}
