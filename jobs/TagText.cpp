/*
 * Filters text down to the characters the tag stores unchanged, and applies that to an edit
 * field's input.
 */
#include "jobs/TagText.h"

#ifdef Q_OS_WIN
#include "presets/Windows1252.h"
#endif

bool TagCanHold(QChar c)
{
#ifdef Q_OS_WIN
    const QString one(c);
    return !c.isSurrogate() && Windows1252Representable(one) == one;
#else
    return c.unicode() <= 0xFF;
#endif
}

QString TagStorable(const QString& text)
{
    QString kept;
    kept.reserve(text.size());
    for (const QChar c : text)
        if (TagCanHold(c))
            kept += c;
    return kept;
}

QValidator::State TTagTextValidator::validate(QString& input, int& pos) const
{
    int removedBefore = 0;
    for (int i = 0; i < pos && i < input.size(); ++i)
        removedBefore += !TagCanHold(input[i]);
    input = TagStorable(input);
    // The cursor follows its text: at 3, with one of the three characters before it dropped, it
    // moves to 2.
    pos -= removedBefore;
    return Acceptable;
}
