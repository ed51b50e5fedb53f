#pragma once

#include <QString>

namespace quillon {

// What a long operation tells the window that shows its progress: the label
// of each step as it begins ("...removing requests"). The "Information"
// window implements it; an operation given none skips the labels.
class StepReporter
{
public:
    virtual ~StepReporter() = default;
    virtual void Step(const QString& label) = 0;
};

} // namespace quillon
