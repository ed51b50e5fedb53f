/*
 * Dialog field helpers: a refusal that refocuses the field, and lower-case typing.
 */
#include "netlist/ui/formchecks.h"

#include <QLineEdit>

namespace quillon {

void RefuseField(UserPrompt& prompt, QWidget& field, const QString& text)
{
    prompt.tell(UserPrompt::Kind::Error, text);
    field.setFocus();
}

void ForceLowerCase(QLineEdit& edit)
{
    // textEdited skips setText changes, so this never loops; the cursor is saved because setText
    // moves it to the end.
    QObject::connect(&edit, &QLineEdit::textEdited, &edit, [&edit](const QString& text) {
        const QString lower = text.toLower();
        if (lower == text) return;
        const int cursor = edit.cursorPosition();
        edit.setText(lower);
        edit.setCursorPosition(cursor);
    });
}

} // namespace quillon
