/*
 * Wraps a NetworkForm in an OK/Cancel dialog and keeps it open while the form still lacks required
 * fields, telling the user what is missing through the prompt.
 */
#include "ui/networkdialog.h"

#include "ui/editorprompt.h"
#include "ui/networkform.h"

#include <QDialogButtonBox>
#include <QVBoxLayout>

namespace quillon::veldtan {

NetworkDialog::NetworkDialog(EditorPrompt& prompt, bool bottlerMode, QWidget* parent)
    : QDialog(parent)
    , m_prompt(prompt)
    , m_form(new NetworkForm(this))
{
    setWindowTitle(QStringLiteral("Add network"));
    auto* layout = new QVBoxLayout(this);
    m_form->SetBottlerMode(bottlerMode);
    // A default NetworkFields is the starting content of a new network's form.
    m_form->SetFields(NetworkFields{});
    layout->addWidget(m_form);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

NetworkFields NetworkDialog::Fields() const
{
    return m_form->Fields();
}

// Returning without calling QDialog::accept keeps the dialog open, so exec only ends with Accepted
// once MissingText comes back empty.
void NetworkDialog::accept()
{
    const QString missing = Fields().MissingText();
    if (!missing.isEmpty()) {
        m_prompt.Tell(EditorPrompt::Icon::Information, QStringLiteral("Information"), missing);
        return;
    }
    QDialog::accept();
}

} // namespace quillon::veldtan
