#pragma once

#include <QString>
#include <QStringList>

namespace quillon {

// The engine's way of asking the user or telling them something without
// knowing about windows: the GUI answers with message boxes, headless mode
// prints the text and takes the default answer.
class UserPrompt
{
public:
    enum class Kind { Information, Warning, Error, Confirmation };

    virtual ~UserPrompt() = default;

    // Yes/No question; returns true for Yes.
    virtual bool askYesNo(Kind kind, const QString& text, bool defaultAnswer) = 0;
    // A message the user must see (error or information box).
    virtual void tell(Kind kind, const QString& text) = 0;
};

// Takes the default answer of every question and collects the messages;
// used by headless mode and tests.
class DefaultAnswerPrompt : public UserPrompt
{
public:
    bool askYesNo(Kind, const QString& text, bool defaultAnswer) override
    {
        asked.append(text);
        return defaultAnswer;
    }
    void tell(Kind, const QString& text) override { told.append(text); }

    QStringList asked;
    QStringList told;
};

} // namespace quillon
