/*
 * Builds a modal question with a counter and Yes and No buttons. A QTimer started in the
 * constructor calls Tick once every tickMs. Tick lowers the counter and, at zero, stops the timer
 * and accepts or rejects according to answerAtZero. Tconfirmform is the fixed quit question,
 * counting 15 down to No.
 */
#include "app/ui/countdowndialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace quillon {

CountdownDialog::CountdownDialog(const Texts& texts, int seconds, bool answerAtZero, int tickMs, QWidget* parent)
    : QDialog(parent), m_remaining(seconds), m_answerAtZero(answerAtZero)
{
    setWindowTitle(texts.title);
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    auto* question = new QLabel(texts.question, this);
    // Plain text, so a question with markup-like characters is shown exactly as written.
    question->setTextFormat(Qt::PlainText);
    layout->addWidget(question);
    auto* counterRow = new QHBoxLayout;
    auto* caption = new QLabel(texts.counterCaption, this);
    m_counter = new QLabel(QString::number(m_remaining), this);
    m_counter->setObjectName(QStringLiteral("counter"));
    m_counter->setAccessibleName(texts.counterCaption);
    counterRow->addWidget(caption);
    counterRow->addWidget(m_counter);
    counterRow->addStretch();
    layout->addLayout(counterRow);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* yes = buttons->addButton(texts.yes, QDialogButtonBox::YesRole);
    QPushButton* no = buttons->addButton(texts.no, QDialogButtonBox::NoRole);
    yes->setObjectName(QStringLiteral("yes"));
    no->setObjectName(QStringLiteral("no"));
    connect(yes, &QPushButton::clicked, this, &QDialog::accept);
    connect(no, &QPushButton::clicked, this, &QDialog::reject);
    (answerAtZero ? yes : no)->setDefault(true);
    layout->addWidget(buttons);

    m_timer.setInterval(tickMs);
    connect(&m_timer, &QTimer::timeout, this, &CountdownDialog::Tick);
    m_timer.start();
}

void CountdownDialog::Tick()
{
    // Clamped at 0. With seconds 2 the counter shows 2, then 1, then 0, and the dialog closes on
    // the second tick. With seconds 0 or less it closes on the first tick.
    m_remaining = std::max(0, m_remaining - 1);
    m_counter->setText(QString::number(m_remaining));
    if (m_remaining > 0)
        return;
    // The timer is stopped before the dialog ends, so no later tick can call accept or reject a
    // second time.
    m_timer.stop();
    m_answerAtZero ? accept() : reject();
}

Tconfirmform::Tconfirmform(int tickMs, QWidget* parent)
    : CountdownDialog({QStringLiteral("Quillon"), QStringLiteral("Are you sure you want to quit?"), QStringLiteral("Yes"),
                       QStringLiteral("No"), QStringLiteral("Autoclose in")},
                      kSeconds, false, tickMs, parent)
{
    setObjectName(QStringLiteral("confirmform"));
}

} // namespace quillon
