#pragma once

#include "netlist/stepreporter.h"

#include <QDialog>

class QLabel;

namespace quillon {

// The small "Information" window a removal shows while it works: what is
// being removed ("Removing network..Please wait.") and, below, the label of
// the step that runs. It repaints at once, since the removal keeps the event
// loop busy until it ends.
class InformationWindow : public QDialog, public StepReporter
{
    Q_OBJECT

public:
    InformationWindow(const QString& text, QWidget* parent = nullptr);

    void Step(const QString& label) override;
    QString StepText() const;

private:
    QLabel* m_step = nullptr;
};

} // namespace quillon
