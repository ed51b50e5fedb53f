/*
 * Maps each IconId to a desktop theme name and a bundled SVG name, and Icon builds the QIcon: the
 * bundled file alone when there is no theme name, otherwise the theme's icon with the bundled one
 * as its fallback.
 */
#include "common/ui/icons.h"

#include <QString>

namespace quillon {

namespace {

struct IconSource
{
    // Empty: always the bundled one (status icons mean something only here).
    const char* themeName;
    const char* bundled;
};

IconSource SourceOf(IconId id)
{
    switch (id) {
    case IconId::Program: return {"", "quillon"};
    case IconId::NetworkDisconnected: return {"", "network-disconnected"};
    case IconId::NetworkPartlyJoined: return {"", "network-partly"};
    case IconId::NetworkAllJoined: return {"", "network-joined"};
    case IconId::ChannelJoined: return {"", "channel-joined"};
    case IconId::ChannelNotJoined: return {"", "channel-left"};
    case IconId::Search: return {"system-search", "search"};
    case IconId::Settings: return {"preferences-system", "settings"};
    case IconId::Add: return {"list-add", "add"};
    case IconId::Exit: return {"application-exit", "exit"};
    }
    // Reached only for a value outside the enumerators, such as one made by a cast; it then gives
    // the program icon.
    return {"", "quillon"};
}

} // namespace

QIcon Icon(IconId id)
{
    const IconSource source = SourceOf(id);
    // For example, Search loads ":/icons/search.svg".
    const QIcon bundled(QStringLiteral(":/icons/%1.svg").arg(QLatin1String(source.bundled)));
    if (*source.themeName == '\0')
        return bundled;
    return QIcon::fromTheme(QLatin1String(source.themeName), bundled);
}

} // namespace quillon
