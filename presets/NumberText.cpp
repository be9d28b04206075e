#include "presets/NumberText.h"

bool ParseNumberText(const QString& text, int32_t& value)
{
    // Placeholder until the full conversion lands: decimal only.
    bool ok = false;
    value = text.toInt(&ok);
    return ok;
}
