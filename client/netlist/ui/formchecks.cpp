#include "netlist/ui/formchecks.h"

#include <QLineEdit>

#include <algorithm>

namespace quillon {

bool HasControlCharacter(const QString& text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x20; });
}

void ForceLowerCase(QLineEdit& edit)
{
    QObject::connect(&edit, &QLineEdit::textEdited, &edit, [&edit](const QString& text) {
        const QString lower = text.toLower();
        if (lower == text) return;
        const int cursor = edit.cursorPosition();
        edit.setText(lower);
        edit.setCursorPosition(cursor);
    });
}

} // namespace quillon
