#pragma once

#include <QLocale>
#include <QString>

namespace quillon {

// The time-stamp setting ("timestampsformat") keeps the classic date-time
// pattern syntax users already have in their settings files; Qt draws time
// stamps from its own syntax. This translates the one into the other:
//   h, hh      hour (12-hour when am/pm appears)        -> h, hh
//   n, nn      minute; m, mm right after an hour too     -> m, mm
//   s, ss      second                                    -> s, ss
//   z, zzz     millisecond                               -> z, zzz
//   d .. dddd  day, day name; ddddd, dddddd the locale's short, long date
//   m .. mmmm  month, month name (not right after an hour) -> M .. MMMM
//   y, yy / yyyy  two-digit / four-digit year            -> yy / yyyy
//   am/pm, a/p, ampm   am/pm marker (Qt has no one-letter a/p; it shows am/pm)
//   aaa, aaaa  day name; t, tt the locale's short, long time; c date and time
//   '...' or "..."  text kept as written; every other character stays as it is.
// Letters are read without regard to case; "right after an hour" means the
// last letter token before was h or hh, whatever non-letters lie between.
QString TimestampFormatToQt(const QString& stored, const QLocale& locale = QLocale());

} // namespace quillon
