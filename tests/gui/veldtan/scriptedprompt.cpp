/*
 * Serves the editor's prompts from scripted queues and records each call. Every answer, file name
 * or dialog fill is taken from the front of its queue and removed, so scripts are used in call
 * order. An empty queue gives a default: Cancel (or No when there is no cancel), an empty file
 * name, or false for a dialog. An unscripted question or dialog also fails the test.
 */
#include "scriptedprompt.h"

#include <gtest/gtest.h>

namespace quillon::veldtan::test {

EditorPrompt::Answer ScriptedPrompt::Ask(const QString& title, const QString& text, bool withCancel)
{
    Asked.push_back({title, text, withCancel});
    if (Answers.empty()) {
        ADD_FAILURE() << "unexpected question: " << text.toStdString();
        return withCancel ? Answer::Cancel : Answer::No;
    }
    const Answer answer = Answers.front();
    Answers.pop_front();
    return answer;
}

void ScriptedPrompt::Tell(Icon icon, const QString& title, const QString& text)
{
    Told.push_back({icon, title, text});
}

QString ScriptedPrompt::OpenFileName(const QString&, const QString&)
{
    ++OpenDialogs;
    if (OpenNames.empty()) return {};
    const QString name = OpenNames.front();
    OpenNames.pop_front();
    return name;
}

QString ScriptedPrompt::SaveFileName(const QString&, const QString&, const QString& defaultName, int* filterIndex)
{
    SaveDefaults.append(defaultName);
    if (SaveNames.empty()) return {};
    const auto [name, type] = SaveNames.front();
    SaveNames.pop_front();
    *filterIndex = type;
    return name;
}

bool ScriptedPrompt::Run(QDialog& dialog)
{
    DialogTitles.append(dialog.windowTitle());
    if (Dialogs.empty()) {
        ADD_FAILURE() << "unexpected dialog: " << dialog.windowTitle().toStdString();
        return false;
    }
    const auto fill = std::move(Dialogs.front());
    Dialogs.pop_front();
    fill(dialog);
    return dialog.result() == QDialog::Accepted;
}

} // namespace quillon::veldtan::test
