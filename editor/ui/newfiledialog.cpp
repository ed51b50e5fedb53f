/*
 * Asks which kind of server file to create, using two radio buttons that share a parent and are
 * therefore mutually exclusive.
 */
#include "ui/newfiledialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

namespace quillon::veldtan {

NewFileDialog::NewFileDialog(QWidget* parent)
    : QDialog(parent)
    , m_xml(new QRadioButton(QStringLiteral("quillon server file (tarvik.xml)"), this))
    , m_bottler(new QRadioButton(QStringLiteral("bottler server file (servers.ini)"), this))
{
    setWindowTitle(QStringLiteral("New server file"));
    m_xml->setObjectName(QStringLiteral("newXml"));
    m_bottler->setObjectName(QStringLiteral("newBottler"));
    // The XML file is preselected, so Mode has an answer even if the user changes nothing.
    m_xml->setChecked(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("choose type of server file:"), this));
    layout->addWidget(m_xml);
    layout->addWidget(m_bottler);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

ServerFiles::Mode NewFileDialog::Mode() const
{
    // Only the bottler button is read; any other state means Xml.
    return m_bottler->isChecked() ? ServerFiles::Mode::Bottler : ServerFiles::Mode::Xml;
}

void NewFileDialog::SetMode(ServerFiles::Mode mode)
{
    (mode == ServerFiles::Mode::Bottler ? m_bottler : m_xml)->setChecked(true);
}

} // namespace quillon::veldtan
