#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

// Where the console of run `index` of `count` at once goes (the top left of
// its frame) on the screen's free area: side by side while all of them fit,
// else in cascades, each one `step` (a title bar or more) below and right
// of the one before, a new cascade starting right of the last. So every
// title bar starts on the screen and none hides another wholly.
QPoint ConsolePlace(int index, int count, QSize frame, const QRect& screen, int step);
