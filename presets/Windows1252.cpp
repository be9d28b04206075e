#include "presets/Windows1252.h"

namespace {

// 0x80..0x9F. Latin-1 has C1 controls here; Windows-1252 has printable characters.
const char16_t HighControls[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

int EncodeChar(char16_t c)
{
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return c;
    for (int i = 0; i < 32; ++i) {
        if (HighControls[i] == c)
            return 0x80 + i;
    }
    return -1;
}

} // namespace

QString DecodeWindows1252(const QByteArray& bytes)
{
    QString text(bytes.size(), Qt::Uninitialized);
    char16_t* out = reinterpret_cast<char16_t*>(text.data());
    for (const char b : bytes) {
        const unsigned char u = static_cast<unsigned char>(b);
        *out++ = (u >= 0x80 && u < 0xA0) ? HighControls[u - 0x80] : char16_t(u);
    }
    return text;
}

void AppendWindows1252(QByteArray& bytes, QStringView text)
{
    const qsizetype start = bytes.size();
    bytes.resize(start + text.size());
    char* out = bytes.data() + start;
    const char16_t* p = text.utf16();
    const char16_t* const end = p + text.size();
    for (; p != end; ++p) {
        if (*p < 0x80) {
            *out++ = char(*p);
            continue;
        }
        const int b = EncodeChar(*p);
        if (b >= 0) {
            *out++ = char(b);
            continue;
        }
        if (QChar::isHighSurrogate(*p) && p + 1 != end && QChar::isLowSurrogate(p[1]))
            ++p;
        *out++ = '?';
    }
    bytes.truncate(out - bytes.constData());
}

QByteArray EncodeWindows1252(const QString& text)
{
    QByteArray bytes;
    AppendWindows1252(bytes, text);
    return bytes;
}

QString Windows1252Representable(const QString& text)
{
    for (const QChar c : text) {
        if (c.unicode() >= 0x80)
            return DecodeWindows1252(EncodeWindows1252(text));
    }
    return text;
}
