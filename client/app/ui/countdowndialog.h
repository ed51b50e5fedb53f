#pragma once

#include <QDialog>
#include <QTimer>

class QLabel;

namespace quillon {

// A question that answers itself: a counter below it goes down once a tick
// and at 0 the dialog ends with its default answer. The quit confirmation
// (default No) and the shutdown countdown (default: go on) are both one.
class CountdownDialog : public QDialog
{
    Q_OBJECT

public:
    struct Texts
    {
        QString title;
        QString question;
        QString yes;
        QString no;
        QString counterCaption;
    };

    // tickMs: how long one count lasts (1000 in use; tests shorten it).
    CountdownDialog(const Texts& texts, int seconds, bool answerAtZero, int tickMs = 1000,
                    QWidget* parent = nullptr);

    int Remaining() const { return m_remaining; }

private:
    void Tick();

    QLabel* m_counter = nullptr;
    QTimer m_timer;
    int m_remaining;
    bool m_answerAtZero;
};

// The quit confirmation: "Are you sure you want to quit?", "Yes" and "No",
// and "Autoclose in" counting down from 15 to an answer of No.
class Tconfirmform : public CountdownDialog
{
    Q_OBJECT

public:
    static constexpr int kSeconds = 15;
    explicit Tconfirmform(int tickMs = 1000, QWidget* parent = nullptr);
};

} // namespace quillon
