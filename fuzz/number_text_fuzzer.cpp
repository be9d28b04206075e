// libFuzzer target: number text against a plain reference conversion.
#include "presets/NumberText.h"

#include <QString>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

bool AllOf(const std::string& s, size_t from, bool hex)
{
    if (from >= s.size())
        return false;
    for (size_t i = from; i < s.size(); ++i) {
        const char c = s[i];
        const bool digit = c >= '0' && c <= '9';
        const bool letter = (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (!digit && !(hex && letter))
            return false;
    }
    return true;
}

// Whether s is number text and its value, worked out the long way.
bool Reference(const std::string& text, int64_t& value)
{
    size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    const std::string s = text.substr(i);
    size_t hexAt = 0;
    if (!s.empty() && (s[0] == '$' || s[0] == 'x' || s[0] == 'X'))
        hexAt = 1;
    else if (s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X'))
        hexAt = 2;
    if (hexAt) {
        if (!AllOf(s, hexAt, true))
            return false;
        const std::string digits = s.substr(s.find_first_not_of('0', hexAt) == std::string::npos
                                                ? s.size()
                                                : s.find_first_not_of('0', hexAt));
        if (digits.size() > 8)
            return false;
        value = int32_t(uint32_t(digits.empty() ? 0 : std::stoul(digits, nullptr, 16)));
        return true;
    }
    size_t at = 0;
    bool negative = false;
    if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
        negative = s[0] == '-';
        at = 1;
    }
    if (!AllOf(s, at, false))
        return false;
    const size_t nz = s.find_first_not_of('0', at);
    const std::string digits = nz == std::string::npos ? std::string() : s.substr(nz);
    if (digits.size() > 10)
        return false;
    const int64_t v = digits.empty() ? 0 : std::stoll(digits);
    value = negative ? -v : v;
    return value >= INT32_MIN && value <= INT32_MAX;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    int32_t got = 0;
    const bool ok =
        ParseNumberText(QString::fromLatin1(bytes.data(), qsizetype(bytes.size())), got);
    int64_t want = 0;
    const bool wantOk = Reference(bytes, want);
    if (ok != wantOk || (ok && got != want))
        abort();
    if (!ok) {
        // The value of the digits read is that of the longest prefix that
        // converts, 0 when none does.
        int32_t prefix = 0;
        for (size_t n = bytes.size(); n-- > 0;) {
            if (ParseNumberText(QString::fromLatin1(bytes.data(), qsizetype(n)), prefix))
                break;
            prefix = 0;
        }
        if (got != prefix)
            abort();
    }
    // Characters beyond Latin-1 never convert, whatever their look.
    std::u16string wide(size / 2, u'\0');
    for (size_t i = 0; i < wide.size(); ++i)
        wide[i] = char16_t(data[2 * i] | data[2 * i + 1] << 8);
    int32_t other = 0;
    // (not fromUtf16, which would drop a leading byte-order mark)
    if (ParseNumberText(
            QString(reinterpret_cast<const QChar*>(wide.data()), qsizetype(wide.size())), other)) {
        for (const char16_t c : wide) {
            if (c > 0x7F)
                abort();
        }
    }
    return 0;
}
