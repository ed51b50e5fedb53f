#pragma once

#include "formats/serverfiles.h"

#include <QDialog>

class QRadioButton;

namespace quillon::veldtan {

// "New server file": which kind of list the new file is.
class NewFileDialog : public QDialog
{
    Q_OBJECT

public:
    explicit NewFileDialog(QWidget* parent = nullptr);

    ServerFiles::Mode Mode() const;
    void SetMode(ServerFiles::Mode mode);

private:
    QRadioButton* m_xml;
    QRadioButton* m_bottler;
};

} // namespace quillon::veldtan
