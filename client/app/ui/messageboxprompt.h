#pragma once

#include "core/userprompt.h"

namespace quillon {

// Answers the engine's questions with message boxes.
class MessageBoxPrompt : public UserPrompt
{
public:
    bool askYesNo(Kind kind, const QString& text, bool defaultAnswer) override;
    void tell(Kind kind, const QString& text) override;
};

} // namespace quillon
