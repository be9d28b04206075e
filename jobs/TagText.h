#pragma once

#include <QString>
#include <QValidator>

// The characters of an ID3v1 text that the encoder stores as they are: Latin-1
// here, where lame writes nothing else, the ANSI code page (Windows-1252) on
// Windows. Any other character lame would replace or spell out (“€” as
// “EUR”), so the tag would no longer hold what the dialog showed.
bool TagCanHold(QChar c);
QString TagStorable(const QString& text);

// Keeps the characters out of a tag field that the tag cannot hold, typed or
// pasted: the edit takes the rest, as it does with a length limit.
class TTagTextValidator : public QValidator
{
    Q_OBJECT
public:
    using QValidator::QValidator;
    State validate(QString& input, int& pos) const override;
};
