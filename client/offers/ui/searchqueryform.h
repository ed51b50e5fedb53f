#pragma once

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;

namespace quillon {

class PackSearch;

// The "Search Query" dialog: the text with the shared history, what it
// searches ("Search on"), normal words or a regular expression, the
// auto-refresh filter and whether offline bots count. "Search" moves the
// text to the top of the history and makes it the last search; an
// expression that does not compile keeps the dialog open with the reason.
// "Clear" empties the box and the history.
class Tsearchqueryform : public QDialog
{
    Q_OBJECT

public:
    explicit Tsearchqueryform(PackSearch& search, QWidget* parent = nullptr);

    // After "Search": whether the text became the last search (an empty
    // text changes nothing).
    bool Applied() const { return m_applied; }

    void accept() override;

private:
    void Clear();

    PackSearch& m_search;
    QComboBox* m_field = nullptr;
    QComboBox* m_text = nullptr;
    QComboBox* m_mode = nullptr;
    QCheckBox* m_autoRefresh = nullptr;
    QCheckBox* m_includeOffline = nullptr;
    QLabel* m_error = nullptr;
    bool m_applied = false;
};

} // namespace quillon
