#pragma once

#include "core/userprompt.h"

#include <cstdio>

namespace quillon {

// Headless answer to the engine's questions: prints the question or message
// to standard error and takes the question's default answer.
class ConsolePrompt : public UserPrompt
{
public:
    explicit ConsolePrompt(FILE* out = stderr) : m_out(out) {}

    bool askYesNo(Kind kind, const QString& text, bool defaultAnswer) override;
    void tell(Kind kind, const QString& text) override;

private:
    FILE* m_out;
};

} // namespace quillon
