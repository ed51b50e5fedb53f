#pragma once

namespace quillon {

// Keeps the timed maintenance actions (clean-up of empty channels, leaving
// of idle ones) and the commands that edit the network list apart. A command
// holds the actions off while it runs and releases them at its end; holds
// nest, so an inner dialog closing does not let actions run while the outer
// one is still open. The maintenance timer marks the action it runs.
//
// Holding never waits for a running action. Everything here runs on the main
// thread, so an action found running when a hold comes in is one whose
// event-pumping wait lies below the holder on the stack: waiting for it would
// never end. Instead the action asks HeldSince before each step that follows
// a wait and leaves the rest undone while a command holds it off.
class ActionsBracket
{
public:
    // The actions-allowed flag: no command holds the actions off.
    bool ActionsAllowed() const { return m_holds == 0; }
    void Hold();
    // A release without a hold is ignored.
    void Release();
    int Holds() const { return m_holds; }
    // A command took a hold after `holds` was read and still has it.
    bool HeldSince(int holds) const { return m_holds > holds; }

    // The action-running flag. BeginAction is false (and changes nothing)
    // while an action runs already.
    bool ActionRunning() const { return m_running; }
    bool BeginAction();
    void EndAction();

    // A hold for the lifetime of the object: what an editing dialog takes.
    class Scope
    {
    public:
        explicit Scope(ActionsBracket& bracket) : m_bracket(bracket) { m_bracket.Hold(); }
        ~Scope() { m_bracket.Release(); }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        ActionsBracket& m_bracket;
    };

private:
    int m_holds = 0;
    bool m_running = false;
};

} // namespace quillon
