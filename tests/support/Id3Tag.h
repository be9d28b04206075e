#pragma once

#include <QByteArray>

// A text field of an ID3v1 block (the file's last 128 bytes): its bytes up
// to the first NUL.
inline QByteArray Id3Field(const QByteArray& tag, int offset, int size)
{
    QByteArray f = tag.mid(offset, size);
    const int nul = f.indexOf('\0');
    return nul >= 0 ? f.left(nul) : f;
}
