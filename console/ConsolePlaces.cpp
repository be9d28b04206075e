#include "console/ConsolePlaces.h"

#include <QtMath>
#include <algorithm>

namespace {

int CeilDiv(int a, int b)
{
    return (a + b - 1) / b;
}

// How many whole consoles fit side by side on the area at full height, and
// how many at least minHeight tall.
std::pair<int, int> Room(const QRect& area, QSize frame, int minHeight)
{
    const int columns = std::max(0, area.width()) / std::max(1, frame.width());
    const int height = std::max(0, area.height());
    return {columns * (height / std::max(1, frame.height())),
            columns * (height / std::clamp(minHeight, 1, std::max(1, frame.height())))};
}

} // namespace

QRect ConsoleFrame(int index, int count, QSize frame, int minHeight, const QRect& screen, int step)
{
    count = std::max(1, count);
    index = std::clamp(index, 0, count - 1);
    const int fw = std::clamp(frame.width(), 1, std::max(1, screen.width()));
    const int fh = std::clamp(frame.height(), 1, std::max(1, screen.height()));
    const int minH = std::clamp(minHeight, 1, fh);
    const int columns = std::max(1, screen.width() / fw);
    const int rows = CeilDiv(count, columns);
    const QPoint cell(index % columns * fw, index / columns);
    if (rows * fh <= screen.height())
        return QRect(screen.topLeft() + QPoint(cell.x(), cell.y() * fh), QSize(fw, fh));
    if (const int h = screen.height() / rows; h >= minH)
        return QRect(screen.topLeft() + QPoint(cell.x(), cell.y() * h), QSize(fw, h));

    // Cascades: a title bar each, down the area, the consoles as low as it
    // takes to hold them all in one (not below their least height); the
    // next cascade to the right, past the start of every title bar of the
    // earlier ones. Where the area is too narrow for that, the steps to the
    // right shrink so that the last window still ends on it.
    step = std::max(1, step);
    const int h = std::clamp(screen.height() - (count - 1) * step, minH, fh);
    const int roomX = std::max(0, screen.width() - fw);
    const int roomY = std::max(0, screen.height() - h);
    const int perCascade = std::clamp(roomY / step + 1, 1, count);
    const int cascades = CeilDiv(count, perCascade);
    qreal across = step;                     // within a cascade
    qreal between = (perCascade + 1) * step; // from one cascade to the next
    if ((cascades - 1) * between + (perCascade - 1) * across > roomX) {
        // What one cascade spreads across, and a title bar's start more
        // from one to the next.
        const int titleStart = step / 2 + 1;
        qreal spread = cascades == 1
                           ? roomX
                           : std::max(0, roomX - titleStart * (cascades - 1)) / qreal(cascades);
        spread = std::min<qreal>(spread, (perCascade - 1) * step);
        across = perCascade > 1 ? spread / (perCascade - 1) : 0;
        between = cascades > 1 ? (roomX - spread) / (cascades - 1) : 0;
    }
    const int c = index / perCascade;
    const int j = index % perCascade;
    const int x = std::min(qRound(c * between + j * across), roomX);
    return QRect(screen.topLeft() + QPoint(x, std::min(j * step, roomY)), QSize(fw, h));
}

TConsoleArea ConsoleAreaBeside(const QRect& screen, QSize consoleFrame, int minHeight, QSize window)
{
    const QSize w = window.boundedTo(screen.size());
    // A console wider than the screen is cut to it.
    consoleFrame = consoleFrame.boundedTo(screen.size());
    // A column on the right, the window at its top.
    const QRect leftPart(screen.topLeft(), QSize(screen.width() - w.width(), screen.height()));
    const TConsoleArea column{leftPart,
                              QRect(QPoint(screen.right() - w.width() + 1, screen.top()), w)};
    // A strip at the bottom, the window at its right.
    const QRect upperPart(screen.topLeft(), QSize(screen.width(), screen.height() - w.height()));
    const TConsoleArea strip{
        upperPart,
        QRect(QPoint(screen.right() - w.width() + 1, screen.bottom() - w.height() + 1), w)};
    const auto a = Room(column.Consoles, consoleFrame, minHeight);
    const auto b = Room(strip.Consoles, consoleFrame, minHeight);
    if (a.first == 0 && a.second == 0 && b.first == 0 && b.second == 0)
        return TConsoleArea{screen, strip.Window}; // no room beside it: the consoles may cover it
    return a >= b ? column : strip;
}
