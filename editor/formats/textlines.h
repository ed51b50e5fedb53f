#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace quillon::veldtan {

// The lines of a plain-text server file (servers.ini, a link list): UTF-8
// when the bytes are valid UTF-8, else Windows-1251; LF or CR LF line ends.
QStringList TextFileLines(const QByteArray& bytes);

// Lines joined with CR LF into Windows-1251 bytes; characters that code
// page lacks become "?".
QByteArray TextFileBytes(const QStringList& lines);

} // namespace quillon::veldtan
