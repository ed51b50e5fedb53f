/*
 * Answers UserPrompt questions with modal QMessageBox dialogs titled with the application's
 * display name and parented to whichever window is active. IconOf turns the prompt kind into the
 * box's icon. askYesNo offers Yes and No with a chosen default, and tell shows a single OK button.
 */
#include "app/ui/messageboxprompt.h"

#include <QApplication>
#include <QMessageBox>

namespace quillon {

namespace {

// Information, and any value not listed in the switch, falls through to the Information icon.
QMessageBox::Icon IconOf(UserPrompt::Kind kind)
{
    switch (kind) {
    case UserPrompt::Kind::Warning: return QMessageBox::Warning;
    case UserPrompt::Kind::Error: return QMessageBox::Critical;
    case UserPrompt::Kind::Confirmation: return QMessageBox::Question;
    case UserPrompt::Kind::Information: break;
    }
    return QMessageBox::Information;
}

} // namespace

bool MessageBoxPrompt::askYesNo(Kind kind, const QString& text, bool defaultAnswer)
{
    QMessageBox box(IconOf(kind), QApplication::applicationDisplayName(), text,
                    QMessageBox::Yes | QMessageBox::No, QApplication::activeWindow());
    // Plain text shows paths, nicks or masks that contain angle brackets literally instead of
    // reading them as markup.
    box.setTextFormat(Qt::PlainText);
    // The default button decides what Enter answers. The export replace question passes false, so
    // Enter keeps the file.
    box.setDefaultButton(defaultAnswer ? QMessageBox::Yes : QMessageBox::No);
    // Any close other than clicking Yes counts as No.
    return box.exec() == QMessageBox::Yes;
}

void MessageBoxPrompt::tell(Kind kind, const QString& text)
{
    QMessageBox box(IconOf(kind), QApplication::applicationDisplayName(), text, QMessageBox::Ok,
                    QApplication::activeWindow());
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

} // namespace quillon
