#pragma once

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLineEdit;

namespace quillon::veldtan {

// "New search": the expression, its two options and what it is compared with.
class SearchDialog : public QDialog
{
    Q_OBJECT

public:
    explicit SearchDialog(QWidget* parent = nullptr);

    QString Expression() const;
    bool MatchCase() const;
    bool Partial() const;
    // TVeldtanDB::FindKey
    int Key() const;

private:
    QLineEdit* m_expression;
    QCheckBox* m_matchCase;
    QCheckBox* m_partial;
    QComboBox* m_key;
};

} // namespace quillon::veldtan
