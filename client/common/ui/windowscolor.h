#pragma once

#include <QColor>
#include <QString>

namespace quillon {

// A colour as settings.ini keeps it: 0x00BBGGRR written as a decimal number.
// Text that is not such a number gives the fallback.
QColor FromWindowsColor(const QString& value, const QColor& fallback = Qt::white);
// The colour as settings.ini keeps it.
QString ToWindowsColor(const QColor& colour);

} // namespace quillon
