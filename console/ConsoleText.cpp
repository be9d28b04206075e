#include "console/ConsoleText.h"

#include <QStringList>
#include <algorithm>

TConsoleText::TConsoleText(int columns, int maxLines)
    : m_columns(std::max(1, columns)), m_maxLines(std::max(1, maxLines))
{
}

QString TConsoleText::LastLine() const
{
    for (size_t i = m_lines.size(); i-- > 0;) {
        QString line = m_lines[i];
        // The rows it was wrapped from, at the column count.
        for (size_t j = i; j > 0 && m_wrapped[j]; --j)
            line.prepend(m_lines[j - 1]);
        qsizetype end = line.size();
        while (end > 0 && line.at(end - 1).isSpace())
            --end;
        if (end > 0)
            return line.left(end);
    }
    return QString();
}

void TConsoleText::Feed(QStringView text)
{
    for (const QChar c : text) {
        switch (m_state) {
        case State::Text:
            if (c == u'\r')
                m_col = 0;
            else if (c == u'\n')
                NewLine();
            else if (c == u'\b')
                m_col = std::max(0, m_col - 1);
            else if (c == u'\t')
                do
                    Put(u' ');
                while (m_col % 8 != 0 && m_col < m_columns);
            else if (c == u'\x1b')
                m_state = State::Escape;
            else if (c.unicode() >= 0x20 && c.unicode() != 0x7f)
                Put(c);
            break;
        case State::Escape:
            if (c == u'[') {
                m_params.clear();
                m_state = State::Csi;
            } else if (c.unicode() < 0x20 || c.unicode() > 0x2f) {
                m_state = State::Text; // end of a sequence without parameters: dropped
            }
            break;
        case State::Csi:
            if (c.unicode() >= 0x40 && c.unicode() <= 0x7e) {
                Csi(c);
                m_state = State::Text;
            } else if (m_params.size() < 32) {
                m_params += c;
            }
            break;
        }
    }
}

void TConsoleText::Put(QChar c)
{
    if (m_col >= m_columns) {
        NewLine(true);
    }
    QString& line = m_lines[size_t(m_row)];
    if (line.size() < m_col)
        line += QString(m_col - line.size(), u' ');
    if (line.size() == m_col)
        line += c;
    else
        line[m_col] = c;
    ++m_col;
}

void TConsoleText::NewLine(bool wrapped)
{
    m_col = 0;
    ++m_row;
    if (size_t(m_row) == m_lines.size()) {
        m_lines.emplace_back();
        m_wrapped.push_back(false);
    }
    m_wrapped[size_t(m_row)] = wrapped;
    while (m_lines.size() > size_t(m_maxLines)) {
        m_lines.pop_front();
        m_wrapped.pop_front();
        --m_row;
    }
    m_wrapped.front() = false; // what it ran on from is gone
}

int TConsoleText::Param(int index, int fallback) const
{
    const QStringList parts = m_params.split(u';');
    if (index >= parts.size())
        return fallback;
    bool ok = false;
    const int value = parts.at(index).toInt(&ok);
    return ok ? value : fallback;
}

void TConsoleText::Csi(QChar final)
{
    const int last = int(m_lines.size()) - 1;
    switch (final.unicode()) {
    case 'A': // cursor up
        m_row = std::max(0, m_row - std::max(1, Param(0, 1)));
        break;
    case 'B': // cursor down, not past the last line
        m_row = std::min(last, m_row + std::max(1, Param(0, 1)));
        break;
    case 'C': // cursor forward
        m_col = std::min(m_columns, m_col + std::max(1, Param(0, 1)));
        break;
    case 'D': // cursor back
        m_col = std::max(0, m_col - std::max(1, Param(0, 1)));
        break;
    case 'G': // cursor to column
        m_col = std::clamp(Param(0, 1) - 1, 0, m_columns);
        break;
    case 'K': { // erase in line
        QString& line = m_lines[size_t(m_row)];
        const int mode = Param(0, 0);
        if (mode == 0)
            line.truncate(m_col);
        else if (mode == 1)
            line.replace(0, std::min(int(line.size()), m_col + 1),
                         QString(std::min(int(line.size()), m_col + 1), u' '));
        else if (mode == 2)
            line.clear();
        break;
    }
    default:
        break; // colours and the rest: a console of fixed colours ignores them
    }
}
