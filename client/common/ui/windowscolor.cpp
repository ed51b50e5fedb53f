/*
 * Converts between QColor and a decimal integer that holds red in the low byte and blue in the
 * high byte.
 */
#include "common/ui/windowscolor.h"

namespace quillon {

QColor FromWindowsColor(const QString& value, const QColor& fallback)
{
    bool ok = false;
    const qlonglong number = value.trimmed().toLongLong(&ok);
    if (!ok || number < 0 || number > 0xFFFFFF)
        return fallback;
    // For example, "255" gives pure red, and "16711680" (0xFF0000) gives pure blue.
    return QColor(int(number & 0xFF), int((number >> 8) & 0xFF), int((number >> 16) & 0xFF));
}

QString ToWindowsColor(const QColor& colour)
{
    const QColor rgb = colour.toRgb();
    return QString::number((qlonglong(rgb.blue()) << 16) | (qlonglong(rgb.green()) << 8) | qlonglong(rgb.red()));
}

} // namespace quillon
