/*
 * A modal window with a fixed text and a step label that Step overwrites as each step is reported.
 */
#include "netlist/ui/informationwindow.h"

#include <QLabel>
#include <QVBoxLayout>

namespace quillon {

InformationWindow::InformationWindow(const QString& text, QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Information"));
    setObjectName(QStringLiteral("informationWindow"));
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(text, this);
    label->setObjectName(QStringLiteral("informationText"));
    m_step = new QLabel(this);
    m_step->setObjectName(QStringLiteral("informationStep"));
    m_step->setMinimumWidth(260);
    layout->addWidget(label);
    layout->addWidget(m_step);
}

void InformationWindow::Step(const QString& label)
{
    m_step->setText(label);
    // Painted at once only after the window is shown; before that the label just holds the text
    // for the first paint.
    if (isVisible()) m_step->repaint();
}

QString InformationWindow::StepText() const
{
    return m_step->text();
}

} // namespace quillon
