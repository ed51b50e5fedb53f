#pragma once

#include "tools/networkedit.h"

#include <QDialog>

namespace quillon::veldtan {

class EditorPrompt;
class NetworkForm;

// "Add network": the network page's groups, port preset to 6667. OK needs a
// name and an address.
class NetworkDialog : public QDialog
{
    Q_OBJECT

public:
    NetworkDialog(EditorPrompt& prompt, bool bottlerMode, QWidget* parent = nullptr);

    NetworkFields Fields() const;
    NetworkForm* Form() const { return m_form; }

    void accept() override;

private:
    EditorPrompt& m_prompt;
    NetworkForm* m_form;
};

} // namespace quillon::veldtan
