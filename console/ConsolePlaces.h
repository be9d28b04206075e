#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

// Where the console of run `index` of `count` at once goes on the screen's
// free area, as its frame (title bar and border included). Never past an
// edge: a frame larger than the area is cut to it. While all of them fit
// side by side they go in a grid, at full height while they can, else each
// as low as the grid needs but not below `minHeight` (the console keeps its
// last lines in view); beyond that in cascades, each one `step` (a title bar
// or more) below the one before and a little right of it, the cascades side
// by side as far as the area allows. `minHeight` at or above the frame's
// height keeps the frame's size (a console that cannot be resized).
QRect ConsoleFrame(int index, int count, QSize frame, int minHeight, const QRect& screen, int step);

// The area of the screen the consoles take when a window of `window`'s size
// (its frame) must stay uncovered beside them, and that window's place: a
// column on the right where the consoles lose no column by it, else a strip
// at the bottom, whichever leaves room for more consoles side by side.
struct TConsoleArea
{
    QRect Consoles;
    QRect Window;
};
TConsoleArea ConsoleAreaBeside(const QRect& screen, QSize consoleFrame, int minHeight,
                               QSize window);
