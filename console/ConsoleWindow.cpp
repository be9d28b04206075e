#include "console/ConsoleWindow.h"

#include "desktop/Fonts.h"

#include <QCloseEvent>
#include <QHideEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QShowEvent>
#include <QtMath>

#include <algorithm>

TConsoleWindow::TConsoleWindow(const QString& title, QWidget* parent)
    : QAbstractScrollArea(parent), m_text(Columns)
{
    // No maximize button: none of the program's windows offers one.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setWindowTitle(title);
    // Like a console opened with SW_SHOWNOACTIVATE; and closing it while the
    // main window is hidden must not end the program.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setWindowFlag(Qt::WindowDoesNotAcceptFocus);
    setAttribute(Qt::WA_QuitOnClose, false);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    setFont(ConsoleFont());
    // The console colours 0x70: black characters on light grey.
    QPalette pal = viewport()->palette();
    pal.setColor(QPalette::Base, QColor(192, 192, 192));
    pal.setColor(QPalette::Window, QColor(192, 192, 192));
    pal.setColor(QPalette::Text, Qt::black);
    viewport()->setPalette(pal);
    viewport()->setAutoFillBackground(true);
    viewport()->setBackgroundRole(QPalette::Base);

    resize(FullSize());
    UpdateScrollBar();

    // The encoder writes its progress far more often than anyone can read
    // it; painting each piece would cost more than the run itself.
    m_refresh.setSingleShot(true);
    m_refresh.setInterval(RefreshMs);
    connect(&m_refresh, &QTimer::timeout, this, &TConsoleWindow::Refresh);
}

TConsoleWindow::~TConsoleWindow()
{
    if (m_counted)
        --s_shown;
}

QSize TConsoleWindow::CellSize() const
{
    const QFontMetrics fm(font());
    return QSize(fm.horizontalAdvance(QLatin1Char('M')), fm.lineSpacing());
}

QSize TConsoleWindow::FullSize() const
{
    // The advance of a character is fractional: 80 of them are measured as a
    // whole, or the last columns would be cut.
    const QFontMetricsF fm(font());
    const int textWidth = qCeil(fm.horizontalAdvance(QString(Columns, QLatin1Char('M'))));
    return QSize(textWidth + verticalScrollBar()->sizeHint().width(), CellSize().height() * Rows);
}

void TConsoleWindow::Reset(const QString& title)
{
    m_refresh.stop();
    setWindowTitle(title);
    m_text = TConsoleText(Columns);
    UpdateScrollBar();
    verticalScrollBar()->setValue(0);
    m_shownFirst = -1;
    viewport()->update();
}

int TConsoleWindow::s_shown = 0;

void TConsoleWindow::AppendOutput(QStringView text)
{
    m_text.Feed(text);
    if (!m_refresh.isActive())
        m_refresh.start(std::max(RefreshMs, ShownRefreshMs * s_shown));
}

void TConsoleWindow::showEvent(QShowEvent* event)
{
    QAbstractScrollArea::showEvent(event);
    if (!m_counted && !event->spontaneous()) {
        m_counted = true;
        ++s_shown;
    }
}

void TConsoleWindow::hideEvent(QHideEvent* event)
{
    QAbstractScrollArea::hideEvent(event);
    if (m_counted && !event->spontaneous()) {
        m_counted = false;
        --s_shown;
    }
}

void TConsoleWindow::Refresh()
{
    QScrollBar* bar = verticalScrollBar();
    const bool atEnd = bar->value() == bar->maximum();
    UpdateScrollBar();
    if (atEnd)
        bar->setValue(bar->maximum());
    const auto& lines = m_text.Lines();
    const int first = bar->value();
    const int rows = ShownRows();
    const int height = CellSize().height();
    const bool all = first != m_shownFirst || m_shown.size() != rows;
    if (all)
        viewport()->update();
    m_shown.resize(rows);
    for (int i = 0; i < rows; ++i) {
        const size_t at = size_t(first + i);
        const QString line = at < lines.size() ? lines[at] : QString();
        if (!all && line != m_shown[i])
            viewport()->update(0, i * height, viewport()->width(), height);
        m_shown[i] = line;
    }
    m_shownFirst = first;
}

int TConsoleWindow::ShownRows() const
{
    return viewport()->height() / CellSize().height() + 1;
}

void TConsoleWindow::UpdateScrollBar()
{
    const int rows = std::max(1, viewport()->height() / CellSize().height());
    QScrollBar* bar = verticalScrollBar();
    bar->setPageStep(rows);
    bar->setSingleStep(1);
    bar->setRange(0, std::max(0, int(m_text.Lines().size()) - rows));
}

void TConsoleWindow::paintEvent(QPaintEvent* event)
{
    QPainter p(viewport());
    p.setPen(viewport()->palette().color(QPalette::Text));
    const QSize cell = CellSize();
    const QFontMetrics fm(font());
    const auto& lines = m_text.Lines();
    const int first = verticalScrollBar()->value();
    // Only the rows asked for: most refreshes change one.
    const QRect asked = event->rect();
    const int from = std::max(0, asked.top() / cell.height());
    const int to = std::min(ShownRows(), asked.bottom() / cell.height() + 1);
    for (int i = from; i < to && size_t(first + i) < lines.size(); ++i)
        p.drawText(0, i * cell.height() + fm.ascent(), lines[size_t(first + i)]);
}

void TConsoleWindow::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    QScrollBar* bar = verticalScrollBar();
    const bool atEnd = bar->value() == bar->maximum();
    UpdateScrollBar();
    if (atEnd)
        bar->setValue(bar->maximum());
}

void TConsoleWindow::closeEvent(QCloseEvent* event)
{
    event->accept();
    emit closedByUser();
}
