#pragma once

#include <QString>

// Records keep texts of a fixed capacity; a longer text is cut at that many
// characters. A cut never splits a surrogate pair.
inline QString CutText(const QString& text, int capacity)
{
    if (text.size() <= capacity)
        return text;
    int n = capacity;
    if (n > 0 && text.at(n - 1).isHighSurrogate())
        --n;
    return text.left(n);
}
