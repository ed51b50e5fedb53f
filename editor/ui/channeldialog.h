#pragma once

#include "tools/networkedit.h"

#include <QDialog>

class QCheckBox;
class QLineEdit;

namespace quillon::veldtan {

class EditorPrompt;

// "Add channel" / "Edit channel": name, key and, for the client's lists,
// autojoin. OK needs a name; "#" is put in front when it lacks one.
class ChannelDialog : public QDialog
{
    Q_OBJECT

public:
    ChannelDialog(EditorPrompt& prompt, bool bottlerMode, const ChannelRow* editing, QWidget* parent = nullptr);

    ChannelRow Row() const;

    void accept() override;

private:
    EditorPrompt& m_prompt;
    bool m_bottlerMode;
    QLineEdit* m_name;
    QLineEdit* m_key;
    QCheckBox* m_autoJoin;
};

} // namespace quillon::veldtan
