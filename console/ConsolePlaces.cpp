#include "console/ConsolePlaces.h"

#include <algorithm>

QPoint ConsolePlace(int index, int count, QSize frame, const QRect& screen, int step)
{
    const int fw = std::max(1, frame.width());
    const int fh = std::max(1, frame.height());
    const int columns = std::max(1, screen.width() / fw);
    const int rows = std::max(1, screen.height() / fh);
    if (count <= columns * rows)
        return screen.topLeft() + QPoint(index % columns * fw, index / columns * fh);
    step = std::max(1, step);
    const int perCascade = std::max(1, (screen.height() - fh) / step + 1);
    const int cascade = index / perCascade;
    const int j = index % perCascade;
    // A later cascade leaves a strip of every window of the earlier ones
    // uncovered on its left; a title bar always keeps a few steps on screen.
    const int x = std::min(screen.left() + cascade * (perCascade + 1) * step + j * step,
                           screen.right() - 4 * step);
    return QPoint(std::max(screen.left(), x), screen.top() + j * step);
}
