#pragma once

#include "ui/editorprompt.h"

#include <QDialog>
#include <QStringList>
#include <deque>
#include <functional>
#include <vector>

namespace quillon::veldtan::test {

// Answers the editor window's questions from a script and records them. An
// unexpected question fails the test and is cancelled; a dialog without a
// script is cancelled as well.
class ScriptedPrompt : public EditorPrompt
{
public:
    struct Question
    {
        QString Title;
        QString Text;
        bool WithCancel = false;
    };
    struct Message
    {
        Icon Kind;
        QString Title;
        QString Text;
    };

    Answer Ask(const QString& title, const QString& text, bool withCancel) override;
    void Tell(Icon icon, const QString& title, const QString& text) override;
    QString OpenFileName(const QString& title, const QString& filters) override;
    QString SaveFileName(const QString& title, const QString& filters, const QString& defaultName,
                         int* filterIndex) override;
    bool Run(QDialog& dialog) override;

    std::deque<Answer> Answers;
    std::deque<QString> OpenNames;
    // A name and the type chosen in the save dialog.
    std::deque<std::pair<QString, int>> SaveNames;
    // Fills the dialog and calls accept() or reject().
    std::deque<std::function<void(QDialog&)>> Dialogs;

    std::vector<Question> Asked;
    std::vector<Message> Told;
    QStringList DialogTitles;
    QStringList SaveDefaults; // the default name offered by each save dialog
    int OpenDialogs = 0;
};

} // namespace quillon::veldtan::test
