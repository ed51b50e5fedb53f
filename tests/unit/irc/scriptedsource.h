#pragma once

#include "irc/linereader.h"

#include <QByteArray>
#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace quillon::test {

// A byte source that plays a script: chunks of bytes (each handed out in one
// or more reads, as much as the reader asks for), time-outs, a close or an
// error. After the script it reports Closed. It records the time-outs it was
// asked to wait.
class ScriptedSource : public ByteSource
{
public:
    struct Step
    {
        Status status = Status::Data;
        std::string bytes;
    };
    static Step Data(std::string bytes) { return {Status::Data, std::move(bytes)}; }
    static Step TimedOut() { return {Status::Timeout, {}}; }
    static Step Closed() { return {Status::Closed, {}}; }
    static Step Failed() { return {Status::Error, {}}; }

    ScriptedSource() = default;
    explicit ScriptedSource(std::vector<Step> steps) : m_steps(steps.begin(), steps.end()) {}

    void Add(Step step) { m_steps.push_back(std::move(step)); }
    // Called before every read, e.g. to look at the reader's buffer.
    void OnRead(std::function<void()> hook) { m_hook = std::move(hook); }
    const std::vector<int>& Timeouts() const { return m_timeouts; }
    int Reads() const { return int(m_timeouts.size()); }

    ReadResult Read(char* buffer, qsizetype max, int timeoutMs) override
    {
        m_timeouts.push_back(timeoutMs);
        if (m_hook) m_hook();
        while (!m_steps.empty() && m_steps.front().status == Status::Data && m_steps.front().bytes.empty())
            m_steps.pop_front();
        if (m_steps.empty()) return {Status::Closed, 0};
        Step& step = m_steps.front();
        if (step.status != Status::Data) {
            const Status status = step.status;
            m_steps.pop_front();
            return {status, 0};
        }
        const qsizetype count = std::min<qsizetype>(max, qsizetype(step.bytes.size()));
        std::copy_n(step.bytes.data(), count, buffer);
        step.bytes.erase(0, size_t(count));
        return {Status::Data, count};
    }

private:
    std::deque<Step> m_steps;
    std::function<void()> m_hook;
    std::vector<int> m_timeouts;
};

} // namespace quillon::test
