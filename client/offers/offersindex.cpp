/*
 * Hashes, compares and folds OfferKey views without building the "nick@packNo" text. UnitAt yields
 * the i-th unit of that virtual text and Fold maps ASCII a-z to A-Z. The hash and the equality
 * both walk the units through Fold, so keys that are equal always hash alike, and TOffersIndex
 * finds entries whatever their ASCII case.
 */
#include "offers/offersindex.h"

namespace quillon {

namespace {

char16_t Fold(char16_t c)
{
    // Only ASCII is folded: 'b' (0x62) becomes 'B' (0x42), while 'é' stays as it is.
    return (c >= 'a' && c <= 'z') ? char16_t(c - 0x20) : c;
}

// The unit at position i of the key text nick + "@" + packNo.
char16_t UnitAt(const OfferKey& key, qsizetype i)
{
    // For nick "Bot" and pack "#5": units 0 to 2 come from the nick, unit 3 is '@', units 4 and 5
    // come from the pack. Size() keeps i within the nick when WithPack is false.
    if (i < key.Nick.size()) return key.Nick.at(i).unicode();
    if (i == key.Nick.size()) return u'@';
    return key.PackNo.at(i - key.Nick.size() - 1).unicode();
}

} // namespace

qsizetype OfferKey::Size() const
{
    return WithPack ? Nick.size() + 1 + PackNo.size() : Nick.size();
}

QString OfferKey::Folded() const
{
    QString text;
    const qsizetype size = Size();
    text.reserve(size);
    for (qsizetype i = 0; i < size; ++i)
        text.append(QChar(Fold(UnitAt(*this, i))));
    return text;
}

std::size_t OfferKeyHash(const OfferKey& key)
{
    // FNV-1a over the folded UTF-16 units.
    std::size_t h = 1469598103934665603ull;
    const qsizetype size = key.Size();
    for (qsizetype i = 0; i < size; ++i) {
        // Each unit is folded before it is mixed in, so that "bot@#5" and "BOT@#5" get the same
        // hash.
        h ^= Fold(UnitAt(key, i));
        h *= 1099511628211ull;
    }
    return h;
}

bool OfferKeysEqual(const OfferKey& a, const OfferKey& b)
{
    const qsizetype size = a.Size();
    // Keys of unequal length never match, so the unit walk is skipped.
    if (size != b.Size()) return false;
    for (qsizetype i = 0; i < size; ++i) {
        if (Fold(UnitAt(a, i)) != Fold(UnitAt(b, i))) return false;
    }
    return true;
}

} // namespace quillon
