#pragma once

#include "info/RtfReader.h"

class QTextDocument;

// Puts a read RTF document into a text document, replacing what it held.
// Sizes follow the screen's 96 dots per inch: 10 pt are 13 pixels.
void FillTextDocument(QTextDocument& target, const TRtfDocument& rtf);
