/*
 * Collects a search: an expression, match-case and partial flags, and a search key. The getters
 * read the widgets directly, so they reflect the dialog's state at the moment they are called,
 * normally after exec returns.
 */
#include "ui/searchdialog.h"

#include "db/veldtandb.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>

namespace quillon::veldtan {

SearchDialog::SearchDialog(QWidget* parent)
    : QDialog(parent)
    , m_expression(new QLineEdit(this))
    , m_matchCase(new QCheckBox(QStringLiteral("match case"), this))
    , m_partial(new QCheckBox(QStringLiteral("partial"), this))
    , m_key(new QComboBox(this))
{
    setWindowTitle(QStringLiteral("New search"));
    m_expression->setObjectName(QStringLiteral("searchExpression"));
    m_matchCase->setObjectName(QStringLiteral("searchMatchCase"));
    m_partial->setObjectName(QStringLiteral("searchPartial"));
    m_key->setObjectName(QStringLiteral("searchKey"));
    // The item order is part of Key's result: networkname, serveraddress and channelname become
    // offsets 0, 1 and 2 from FindName.
    m_key->addItems({QStringLiteral("networkname"), QStringLiteral("serveraddress"), QStringLiteral("channelname")});
    // Partial matching is on by default, so an expression finds entries that merely contain it
    // unless the user unchecks this.
    m_partial->setChecked(true);
    auto* layout = new QFormLayout(this);
    layout->addRow(QStringLiteral("expression:"), m_expression);
    layout->addRow(QString(), m_matchCase);
    layout->addRow(QString(), m_partial);
    layout->addRow(QStringLiteral("search criterium"), m_key);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addRow(buttons);
}

QString SearchDialog::Expression() const
{
    return m_expression->text();
}

bool SearchDialog::MatchCase() const
{
    return m_matchCase->isChecked();
}

bool SearchDialog::Partial() const
{
    return m_partial->isChecked();
}

int SearchDialog::Key() const
{
    // Treats the three search keys as consecutive values starting at TVeldtanDB::FindName. For
    // example, choosing channelname (index 2) yields FindName + 2.
    return TVeldtanDB::FindName + m_key->currentIndex();
}

} // namespace quillon::veldtan
