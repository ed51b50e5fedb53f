#pragma once

#include <QDialog>

class QLineEdit;

namespace quillon::veldtan {

// "Clone networks": the channel count above which a network is split, and
// how many clones one network may give. Empty or 0 means the default.
class CloneDialog : public QDialog
{
    Q_OBJECT

public:
    explicit CloneDialog(QWidget* parent = nullptr);

    int Threshold() const;
    int MaxClones() const;

private:
    QLineEdit* m_threshold;
    QLineEdit* m_maxClones;
};

} // namespace quillon::veldtan
