#pragma once

#include <QString>

namespace quillon {

// Local names for what strangers offer. A bot chooses the file name of a
// DCC offer and its own nick; both end up as path components below the
// download folder, so neither may climb out of it, name a folder, or exceed
// what the file system takes.

// The file name to save an offered file under. Quotes around the name and
// any folder part are dropped; a name of three characters or less, or one
// beginning "temp", is replaced by the pack's description plus the old
// extension ("temp1.avi" of "movie" gives "movie..avi"); characters Windows
// forbids become "_" as well, so names stay portable. The result is one path
// component of at most 255 bytes of UTF-8 and never "", "." or "..".
QString FixFileName(const QString& packDescription, const QString& offeredName);

// The sub-folder of a bot's files: the nick without "\" or "/"; one path
// component like FixFileName's.
QString BotFolderName(const QString& nick);

// folder + "/" + relative, cleaned; "" when the result would not lie strictly
// inside folder (a last guard before a file is created).
QString PathInFolder(const QString& folder, const QString& relative);

} // namespace quillon
