#pragma once

#include <QByteArray>
#include <QtEndian>

// A hand-over frame's length field (four bytes, big-endian), for the frames
// the tests put together by hand.
inline QByteArray FrameLengthField(quint32 value)
{
    char bytes[4];
    qToBigEndian(value, bytes);
    return QByteArray(bytes, 4);
}
