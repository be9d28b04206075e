#pragma once

#include <QByteArray>

// The text's lines, each ended with CR LF, whatever line ends (CR, LF, CR LF)
// they had: what the preset file writes back for a file it parsed.
inline QByteArray WithCrLf(const QByteArray& bytes)
{
    QByteArray out;
    for (qsizetype i = 0; i < bytes.size();) {
        qsizetype end = i;
        while (end < bytes.size() && bytes[end] != '\r' && bytes[end] != '\n')
            ++end;
        out += bytes.mid(i, end - i) + "\r\n";
        i = end;
        if (i < bytes.size())
            i += (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ? 2 : 1;
    }
    return out;
}
