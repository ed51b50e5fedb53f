#pragma once

#include <QDialog>

class QCheckBox;
class QLineEdit;

namespace quillon {

class UserPrompt;

// "Add channel to <network>" / "Edit channel from <network>": name, key,
// "Autojoin" and "Exclude from cleanup". OK checks the name and the key; a
// name without "#" gets one put in front.
class ChannelForm : public QDialog
{
    Q_OBJECT

public:
    struct Fields
    {
        QString name;
        QString key;
        bool autoJoin = true;
        bool exclude = false;
    };

    ChannelForm(const QString& title, const Fields& fields, UserPrompt& prompt, QWidget* parent = nullptr);

    // The checked fields: the name trimmed, with its "#".
    Fields Values() const;
    QLineEdit& NameEdit() { return *m_name; }
    QLineEdit& KeyEdit() { return *m_key; }
    QCheckBox& AutoJoinBox() { return *m_autoJoin; }
    QCheckBox& ExcludeBox() { return *m_exclude; }

    void OkCommand();

private:
    UserPrompt& m_prompt;
    QLineEdit* m_name = nullptr;
    QLineEdit* m_key = nullptr;
    QCheckBox* m_autoJoin = nullptr;
    QCheckBox* m_exclude = nullptr;
};

} // namespace quillon
