#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

namespace quillon::test {

// Files of the peers' private folders. Several peers drop root for another
// user (ngircd, dnsmasq, dante's children, iroffer), so their folders must be
// readable, and iroffer's writable, by that user.

// Writes `text` to `path` (replacing it); false on any error.
bool WriteFile(const QString& path, const QByteArray& text);

// rwxr-xr-x on a folder, so a peer running as another user can read it.
bool OpenToPeers(const QString& folder);

// Hands a file or folder (recursively) to a system user; false when the user
// does not exist or chown fails.
bool GiveToUser(const QString& path, const QString& user);

// Writes `size` bytes of a deterministic, random-looking pattern (a function of
// `seed` and the offset, so a byte at a wrong offset never matches) to `path`.
bool MakePatternFile(const QString& path, qint64 size, quint64 seed = 1);

// The bytes MakePatternFile writes at [offset, offset + length).
QByteArray PatternBytes(qint64 offset, qint64 length, quint64 seed = 1);

} // namespace quillon::test
