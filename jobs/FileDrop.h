#pragma once

#include <QStringList>

class QDropEvent;
class QMimeData;

// The local files of a drop, as full native paths in the order given.
QStringList LocalFilePaths(const QMimeData* mime);

// A drop of files: the job list from these paths, in their order.
void BuildJobList(const QStringList& paths);

// Drag enter and move: accepted while local files are offered and they can be
// copied (or linked); a move is never asked for, so the source keeps its files.
bool AcceptFileDrag(QDropEvent* event);

// The drop itself: accepts it as above and builds the job list from it.
bool TakeFileDrop(QDropEvent* event);
