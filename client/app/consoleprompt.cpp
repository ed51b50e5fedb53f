/*
 * Writes the engine's questions and messages as single lines of the form "quillon: kind: text" on
 * the given stream. It answers every yes/no question with its default without reading any input.
 */
#include "app/consoleprompt.h"

namespace quillon {

namespace {

const char* KindLabel(UserPrompt::Kind kind)
{
    switch (kind) {
    case UserPrompt::Kind::Warning: return "warning";
    case UserPrompt::Kind::Error: return "error";
    case UserPrompt::Kind::Confirmation: return "question";
    // Information, and any value outside the listed kinds, gets "note".
    case UserPrompt::Kind::Information: break;
    }
    return "note";
}

} // namespace

bool ConsolePrompt::askYesNo(Kind kind, const QString& text, bool defaultAnswer)
{
    std::fprintf(m_out, "quillon: %s: %s [%s]\n", KindLabel(kind), qPrintable(text),
                 defaultAnswer ? "Yes" : "No");
    std::fflush(m_out);
    return defaultAnswer;
}

void ConsolePrompt::tell(Kind kind, const QString& text)
{
    std::fprintf(m_out, "quillon: %s: %s\n", KindLabel(kind), qPrintable(text));
    std::fflush(m_out);
}

} // namespace quillon
