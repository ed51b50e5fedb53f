/*
 * Asks for the two numbers that drive network cloning: the channel count above which a network is
 * split and the most clones one network may give. Both fields start at their defaults and take
 * only digits up to 100000. A zero is turned back into the default when editing finishes, and the
 * getters apply the same fallback when read, so callers get a positive number.
 */
#include "ui/clonedialog.h"

#include "tools/bulktools.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>

namespace quillon::veldtan {

namespace {

// Empty, non-numeric, zero or negative text yields the fallback: "0" gives the default, "25" gives
// 25.
int NumberOr(const QLineEdit* edit, int fallback)
{
    bool ok = false;
    const int value = edit->text().trimmed().toInt(&ok);
    return ok && value > 0 ? value : fallback;
}

} // namespace

CloneDialog::CloneDialog(QWidget* parent)
    : QDialog(parent)
    , m_threshold(new QLineEdit(QString::number(kDefaultCloneThreshold), this))
    , m_maxClones(new QLineEdit(QString::number(kDefaultMaxClones), this))
{
    setWindowTitle(QStringLiteral("Clone networks"));
    m_threshold->setObjectName(QStringLiteral("cloneThreshold"));
    m_maxClones->setObjectName(QStringLiteral("cloneMaximum"));
    for (QLineEdit* edit : {m_threshold, m_maxClones}) {
        // Each validator is parented to its edit, so the edit's lifetime also governs the
        // validator's.
        edit->setValidator(new QIntValidator(0, 100000, edit));
        edit->setMaximumWidth(70);
        // QLineEdit emits editingFinished only for text the validator accepts, so this rewrites a
        // typed "0" to the default; an emptied field is covered when the getters read it.
        connect(edit, &QLineEdit::editingFinished, this, [this, edit] {
            const int fallback = edit == m_threshold ? kDefaultCloneThreshold : kDefaultMaxClones;
            edit->setText(QString::number(NumberOr(edit, fallback)));
        });
    }
    auto* layout = new QGridLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("clone networks with more than"), this), 0, 0);
    layout->addWidget(m_threshold, 0, 1);
    layout->addWidget(new QLabel(QStringLiteral("channels"), this), 0, 2);
    layout->addWidget(new QLabel(QStringLiteral("maximum clones per network"), this), 1, 0);
    layout->addWidget(m_maxClones, 1, 1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons, 2, 0, 1, 3);
}

int CloneDialog::Threshold() const
{
    return NumberOr(m_threshold, kDefaultCloneThreshold);
}

int CloneDialog::MaxClones() const
{
    return NumberOr(m_maxClones, kDefaultMaxClones);
}

} // namespace quillon::veldtan
