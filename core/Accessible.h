#pragma once

class QLabel;

// What a screen reader is told about the windows beyond Qt's defaults: a
// combo box is named by the label beside it (Qt on Linux names it by its
// current text), and a label marked as a link reads as a link that can be
// activated. Installed once, before the first window is made.
void InstallAccessibleInterfaces();

// The label acts as a link: a click on it opens something.
void MarkAsLink(QLabel* label);
