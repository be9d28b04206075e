#pragma once

#include <QString>
#include <QStringView>
#include <deque>

// The text of a console screen with scroll-back, fed with a program's output
// as it arrives. Behaves like a terminal for what the encoder writes: '\r'
// returns to the start of the line, '\n' starts a new one, printing overwrites
// and wraps at the column count, and the ANSI cursor-up and erase-line
// sequences work, so progress lines update in place. Other escape sequences
// are dropped.
class TConsoleText
{
public:
    explicit TConsoleText(int columns = 80, int maxLines = 2000);

    void Feed(QStringView text);

    const std::deque<QString>& Lines() const { return m_lines; }
    // The last line that holds more than blanks, without trailing blanks;
    // a line the column count wrapped comes whole, as the program wrote it.
    QString LastLine() const;
    int Columns() const { return m_columns; }
    int Row() const { return m_row; }
    int Column() const { return m_col; }

private:
    enum class State
    {
        Text,
        Escape,
        Csi
    };

    void Put(QChar c);
    void NewLine(bool wrapped = false);
    void Csi(QChar final);
    int Param(int index, int fallback) const;

    int m_columns;
    int m_maxLines;
    std::deque<QString> m_lines{QString()};
    std::deque<bool> m_wrapped{false}; // each line: the one before it ran on into it
    int m_row = 0;
    int m_col = 0;
    State m_state = State::Text;
    QString m_params;
};
