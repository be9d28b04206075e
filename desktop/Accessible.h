#pragma once

#include <QList>

class QLabel;
class QWidget;

// What a screen reader is told about the windows beyond Qt's defaults: a
// combo box is named by the label beside it (Qt on Linux names it by its
// current text), a label marked as a link reads as a link that can be
// activated, a plain top-level window reads as a window, and pressing a
// tool button or a link returns to the screen reader at once (what it opens
// opens afterwards). Installed once, before the first window is made.
void InstallAccessibleInterfaces();

// The label acts as a link: a click on it opens something.
void MarkAsLink(QLabel* label);

// The label is read as part of the controls it labels (a heading of a
// grid, a value shown beside a slider), not as a text on its own.
void MarkAsLabelFor(QLabel* label, const QList<QWidget*>& controls);
