/*
 * Builds the search dialog over a shared PackSearch, filling the text box from its history, the
 * field box from its dialog field and the offline box from its flag. Accepting an empty text just
 * closes. Otherwise the text is added to the history and Apply is called. On an error the dialog
 * shows it in a hidden label and stays open; on success it marks itself applied and closes.
 */
#include "offers/ui/searchqueryform.h"

#include "offers/packsearch.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace quillon {

namespace {

// The dialog lists the fields in this order, which is not their numbering.
const SearchField kDialogFields[] = {SearchField::Bot, SearchField::Description, SearchField::Channel,
                                     SearchField::Network};

} // namespace

Tsearchqueryform::Tsearchqueryform(PackSearch& search, QWidget* parent) : QDialog(parent), m_search(search)
{
    setObjectName(QStringLiteral("searchqueryform"));
    setWindowTitle(QStringLiteral("Search Query"));

    m_text = new QComboBox(this);
    m_text->setObjectName(QStringLiteral("searchText"));
    m_text->setEditable(true);
    // The history is kept by the search, not by the box.
    m_text->setInsertPolicy(QComboBox::NoInsert);
    m_text->addItems(search.History());
    // Index -1 leaves the edit text empty instead of showing the newest history entry.
    m_text->setCurrentIndex(-1);
    m_text->setMinimumWidth(280);

    m_field = new QComboBox(this);
    m_field->setObjectName(QStringLiteral("searchOn"));
    // These captions must stay in kDialogFields order, since both index conversions rely on it.
    m_field->addItems({QStringLiteral("Bot"), QStringLiteral("Description"), QStringLiteral("Channel"),
                       QStringLiteral("Network")});
    // If the search's field is not among the four, the box keeps its first entry, Bot.
    for (int i = 0; i < int(std::size(kDialogFields)); ++i) {
        if (kDialogFields[i] == search.DialogField()) m_field->setCurrentIndex(i);
    }

    m_mode = new QComboBox(this);
    m_mode->setObjectName(QStringLiteral("searchType"));
    // accept reads index 1 as a regular expression and any other index as a normal search.
    m_mode->addItems({QStringLiteral("Normal search"), QStringLiteral("Regular Expressions")});

    m_autoRefresh = new QCheckBox(QStringLiteral("Auto-refresh search results (filter)"), this);
    m_autoRefresh->setObjectName(QStringLiteral("autoRefresh"));
    // Auto-refresh is not taken from the search, so every dialog starts with it on.
    m_autoRefresh->setChecked(true);
    m_includeOffline = new QCheckBox(QStringLiteral("Include offline bots"), this);
    m_includeOffline->setObjectName(QStringLiteral("includeOffline"));
    m_includeOffline->setChecked(search.IncludeOffline());

    m_error = new QLabel(this);
    m_error->setObjectName(QStringLiteral("errorLabel"));
    m_error->setWordWrap(true);
    // Plain text stops characters in an expression's error from being read as markup.
    m_error->setTextFormat(Qt::PlainText);
    m_error->hide();

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Search for:"), m_text);
    form->addRow(QStringLiteral("Search on:"), m_field);
    form->addRow(QStringLiteral("Search type:"), m_mode);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* searchButton = buttons->addButton(QStringLiteral("Search"), QDialogButtonBox::AcceptRole);
    searchButton->setObjectName(QStringLiteral("searchButton"));
    searchButton->setDefault(true);
    QPushButton* clear = buttons->addButton(QStringLiteral("Clear"), QDialogButtonBox::ResetRole);
    clear->setObjectName(QStringLiteral("clearButton"));
    QPushButton* cancel = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    connect(buttons, &QDialogButtonBox::accepted, this, &Tsearchqueryform::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &Tsearchqueryform::reject);
    // Clear has the reset role, so clicking it neither accepts nor rejects the dialog.
    connect(clear, &QPushButton::clicked, this, &Tsearchqueryform::Clear);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(m_autoRefresh);
    layout->addWidget(m_includeOffline);
    layout->addWidget(m_error);
    layout->addWidget(buttons);
    m_text->setFocus();
}

void Tsearchqueryform::Clear()
{
    m_search.ClearHistory();
    m_text->clear();
    // Emptying the edit text as well leaves nothing for a following Search to apply.
    m_text->setEditText(QString());
}

void Tsearchqueryform::accept()
{
    const QString text = m_text->currentText();
    if (text.isEmpty()) {
        QDialog::accept();
        return;
    }
    // The text is added to the history before Apply, so even an expression that fails to compile
    // is kept.
    m_search.AddToHistory(text);
    const auto mode = m_mode->currentIndex() == 1 ? SearchMode::RegularExpression : SearchMode::Normal;
    QString error;
    // A current index of -1 falls back to index 0, Bot.
    if (!m_search.Apply(text, kDialogFields[std::max(0, m_field->currentIndex())], mode,
                        m_includeOffline->isChecked(), m_autoRefresh->isChecked(), &error)) {
        m_error->setText(error);
        m_error->show();
        return;
    }
    m_applied = true;
    QDialog::accept();
}

} // namespace quillon
