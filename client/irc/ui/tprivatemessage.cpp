/*
 * Builds the private-conversation widget: a toolbar with an Ignore button above the chat panel,
 * which fills the rest and takes the focus. The Ignore menu has three actions. Each builds a mask
 * from the stored nick or user@host and passes it to Ignore. Ignore drops empty masks, asks before
 * adding a mask that matches every sender, calls the add hook and reports the result through
 * inform. Any of the IgnoreHooks may be empty, and each use checks for that first. The static mask
 * helpers read no member state.
 */
#include "irc/ui/tprivatemessage.h"

#include "irc/ui/chatpanel.h"

#include <QMenu>

#include <algorithm>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace quillon {

Tprivatemessage::Tprivatemessage(std::weak_ptr<TxIrcNetwork> network, const QString& nick,
                                 const QString& userHost, std::unique_ptr<ChatPanel> panel, IgnoreHooks ignore,
                                 QWidget* parent)
    : QWidget(parent), m_network(std::move(network)), m_nick(nick), m_userHost(userHost),
      m_panel(panel.release()), m_ignore(std::move(ignore))
{
    setObjectName(QStringLiteral("privateChat"));
    setWindowTitle(nick);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    auto* tools = new QToolBar(this);
    tools->setObjectName(QStringLiteral("privateChatTools"));
    auto* ignoreButton = new QToolButton(tools);
    ignoreButton->setObjectName(QStringLiteral("ignore"));
    ignoreButton->setText(QStringLiteral("Ignore"));
    ignoreButton->setPopupMode(QToolButton::InstantPopup);
    m_ignoreMenu = new QMenu(ignoreButton);
    // The lambdas read m_userHost and m_nick when they fire, not when they are built, so an
    // address given later through SetUserHost is used.
    QAction* byHost = m_ignoreMenu->addAction(QStringLiteral("*!*@address"), this,
                                              [this] { Ignore(HostMask(m_userHost)); });
    byHost->setObjectName(QStringLiteral("ignoreHost"));
    QAction* byNick = m_ignoreMenu->addAction(QStringLiteral("nick!*@*"), this, [this] { Ignore(NickMask(m_nick)); });
    byNick->setObjectName(QStringLiteral("ignoreNick"));
    QAction* manual = m_ignoreMenu->addAction(QStringLiteral("Manual"), this, [this] {
        if (!m_ignore.manual) return;
        const qsizetype at = m_userHost.indexOf(QLatin1Char('@'));
        const QString user = at < 0 ? m_userHost : m_userHost.left(at);
        const QString host = at < 0 ? QString() : m_userHost.mid(at + 1);
        // A cancelled dialog gives no mask, and nothing is added.
        if (const auto mask = m_ignore.manual(m_nick, user, host)) Ignore(*mask);
    });
    manual->setObjectName(QStringLiteral("ignoreManual"));
    // Without the address there is no host to ignore (a query we opened).
    connect(m_ignoreMenu, &QMenu::aboutToShow, this, [this, byHost] { byHost->setEnabled(!HostMask(m_userHost).isEmpty()); });
    ignoreButton->setMenu(m_ignoreMenu);
    tools->addWidget(ignoreButton);
    layout->addWidget(tools);
    m_panel->setParent(this);
    layout->addWidget(m_panel, 1);
    // Focus given to the conversation goes to the panel, so the input line can be typed into at
    // once.
    setFocusProxy(m_panel);
}

Tprivatemessage::~Tprivatemessage() = default;

QString Tprivatemessage::HostMask(const QString& userHost)
{
    const qsizetype at = userHost.indexOf(QLatin1Char('@'));
    // "bob@host" gives "*!*@host"; "bob@" or "bob" gives an empty mask, which disables the menu
    // entry and which Ignore drops.
    if (at < 0 || at + 1 >= userHost.size()) return {};
    return QStringLiteral("*!*@") + userHost.mid(at + 1);
}

QString Tprivatemessage::NickMask(const QString& nick)
{
    // No check here: an empty nick yields "!*@*".
    return nick + QStringLiteral("!*@*");
}

QString Tprivatemessage::ManualMask(QString nick, QString user, QString host)
{
    // The parameters are copies, so blank parts can be replaced: (" bob ", "", "h") becomes
    // "bob!*@h", with each part trimmed.
    for (QString* part : {&nick, &user, &host})
        if (part->trimmed().isEmpty()) *part = QStringLiteral("*");
    return nick.trimmed() + QLatin1Char('!') + user.trimmed() + QLatin1Char('@') + host.trimmed();
}

bool Tprivatemessage::MatchesEveryone(const QString& mask)
{
    const qsizetype bang = mask.indexOf(QLatin1Char('!'));
    // With no '!' the search for '@' starts at 0; the bang check on the next line still rejects
    // the mask.
    const qsizetype at = mask.indexOf(QLatin1Char('@'), bang + 1);
    if (bang < 0 || at < 0) return false;
    const auto allStars = [](QStringView part) {
        // Each of the three parts must be non-empty and all stars: "*!**@*" matches, "!*@*" and
        // "*!*@*.net" do not.
        return !part.isEmpty() && std::all_of(part.begin(), part.end(), [](QChar c) { return c == QLatin1Char('*'); });
    };
    const QStringView view(mask);
    return allStars(view.left(bang)) && allStars(view.mid(bang + 1, at - bang - 1)) && allStars(view.mid(at + 1));
}

void Tprivatemessage::Ignore(const QString& mask)
{
    if (mask.isEmpty() || !m_ignore.add) return;
    // A missing confirm hook counts as a no, so a match-everyone mask is then never added.
    if (MatchesEveryone(mask)
        && !(m_ignore.confirm
             && m_ignore.confirm(mask + QStringLiteral(" hides every private message and notice. Add it anyway?"))))
        return;
    const bool added = m_ignore.add(mask);
    if (!m_ignore.inform) return;
    if (added)
        m_ignore.inform(QStringLiteral("Added ") + mask + QStringLiteral(" to the ignore list."));
    else
        m_ignore.inform(mask + QStringLiteral(" was not added: it is on the ignore list already or cannot be stored."));
}

} // namespace quillon
