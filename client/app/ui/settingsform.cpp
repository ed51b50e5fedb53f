/*
 * Builds the twelve-page settings dialog and moves values between the settings file and its
 * widgets. Each page builder creates its widgets and registers a Binding for each stored field: a
 * key, a fill that sets the widget from a Settings read, and a value that returns the widget's
 * state as text. ReadIni fills all bound widgets from one read of the file. On OK, SaveIni runs
 * CheckFields and then writes all keys at once, with the enciphered firewall password written
 * separately. The nick, DNS and ignore lists and the networks are not bound: each edit goes
 * straight to the engine, whether the dialog ends with OK or Cancel.
 */
#include "app/ui/settingsform.h"

#include "app/engine.h"
#include "app/urlschemes.h"
#include "common/irctext.h"
#include "common/ui/windowscolor.h"
#include "core/settingsstore.h"
#include "core/userprompt.h"
#include "irc/ignorelist.h"
#include "irc/networkregistry.h"
#include "irc/tidentdaemon.h"
#include "irc/txircnetwork.h"
#include "netlist/networklist.h"
#include "netlist/ui/networklisteditor.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QColorDialog>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHostAddress>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace quillon {

namespace {

// Boolean settings are stored as the text "1" or "0".
QString Flag(bool on)
{
    return on ? QStringLiteral("1") : QStringLiteral("0");
}

// Auto-default is off, so Enter in a field triggers only the OK button, which the constructor
// makes the default, rather than whichever button last had focus.
QPushButton* Button(const QString& name, const QString& caption, QWidget* parent)
{
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(name);
    button->setAutoDefault(false);
    return button;
}

// A page: a column of groups with room below.
QWidget* NewPage(QVBoxLayout*& layout)
{
    // The page has no parent until the constructor adds it to the stack. The layout is handed back
    // through the reference so the builder can fill the page.
    auto* page = new QWidget;
    layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    return page;
}

// Trims the text and ensures a single trailing slash. " /tmp/dl " becomes "/tmp/dl/", "/tmp/dl/"
// stays as it is, and an empty text stays empty.
QString WithSlash(QString folder)
{
    folder = folder.trimmed();
    if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
    return folder;
}

// Copies the row texts in display order. The nick and DNS handlers edit this copy and then write
// it back whole.
QStringList Items(const QListWidget& list)
{
    QStringList items;
    for (int row = 0; row < list.count(); ++row)
        items.append(list.item(row)->text());
    return items;
}

// The ignore mask's part as typed, "*" when empty.
QString MaskPart(const QString& text)
{
    const QString part = text.trimmed();
    // "  bob " gives "bob", and a field holding only spaces gives "*".
    return part.isEmpty() ? QStringLiteral("*") : part;
}

// Reading the file for the dialog changes nothing: no folder is made, nobody is asked.
class DecliningPrompt : public UserPrompt
{
public:
    // Answers every question with no and shows nothing, so reading the settings for the dialog
    // neither creates folders nor interrupts the user.
    bool askYesNo(Kind, const QString&, bool) override { return false; }
    void tell(Kind, const QString&) override {}
};

// The "Manual add to ignore list" dialog.
std::optional<Tsettingsform::MaskParts> AskIgnoreMask(QWidget* parent)
{
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("ignoreMaskDialog"));
    dialog.setWindowTitle(QStringLiteral("Manual add to ignore list"));
    auto* form = new QFormLayout(&dialog);
    auto* nick = new QLineEdit(&dialog);
    nick->setObjectName(QStringLiteral("maskNick"));
    auto* user = new QLineEdit(&dialog);
    user->setObjectName(QStringLiteral("maskUser"));
    auto* host = new QLineEdit(&dialog);
    host->setObjectName(QStringLiteral("maskHost"));
    form->addRow(QStringLiteral("Nick:"), nick);
    form->addRow(QStringLiteral("User:"), user);
    form->addRow(QStringLiteral("Host:"), host);
    form->addRow(new QLabel(QStringLiteral("Empty fields stand for any (*)."), &dialog));
    auto* buttons = new QDialogButtonBox(&dialog);
    buttons->addButton(QStringLiteral("Ignore"), QDialogButtonBox::AcceptRole)
        ->setObjectName(QStringLiteral("ignore"));
    buttons->addButton(QDialogButtonBox::Cancel);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    form->addRow(buttons);
    // Cancel yields no value. The accepted texts are returned untrimmed, and MaskPart trims them
    // later.
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return Tsettingsform::MaskParts{nick->text(), user->text(), host->text()};
}

} // namespace

// The order matches the order in which the constructor adds the pages. SelectPage and CurrentPage
// convert between name and index, so a new page needs its name at the same position here.
QStringList Tsettingsform::PageNames()
{
    return {QStringLiteral("General"),      QStringLiteral("Networks"),    QStringLiteral("Timeouts"),
            QStringLiteral("Transfers"),    QStringLiteral("Socks"),       QStringLiteral("Display"),
            QStringLiteral("Ident server"), QStringLiteral("Association"), QStringLiteral("Messages"),
            QStringLiteral("DNS servers"),  QStringLiteral("Clean up"),    QStringLiteral("Misc")};
}

// Shown as the version field's placeholder, and written by SaveIni when that field is left empty.
QString Tsettingsform::DefaultVersionReply()
{
    return QStringLiteral("irssi v1.4.3 - running on Linux x86_64");
}

// Returns an empty string when the text can be sent. Otherwise it returns a message naming the
// caption. Byte 1 is checked here in addition to BreaksIrcLine.
QString Tsettingsform::IrcTextRefusal(const QString& caption, const QString& text)
{
    if (BreaksIrcLine(text) || text.contains(QChar(1)))
        return QStringLiteral("\"%1\" cannot hold line breaks, NUL or byte 1 (CTCP) characters: "
                              "they would cut the IRC line it is sent in.")
            .arg(caption);
    return {};
}

Tsettingsform::Tsettingsform(Engine& engine, UserPrompt& prompt, NetworkListEditor* networks, QWidget* parent)
    : QDialog(parent), m_engine(engine), m_prompt(prompt), m_networkEditor(networks)
{
    setObjectName(QStringLiteral("settingsForm"));
    setWindowTitle(QStringLiteral("Settings"));
    // The DNS and ignore questions are held as function members, so the handlers only see their
    // answers; here they default to input dialogs. Cancel yields no value. OK with an empty field
    // yields an empty string, which DnsNew then refuses as not an IPv4 address.
    m_askDnsServer = [this]() -> std::optional<QString> {
        bool ok = false;
        const QString text = QInputDialog::getText(
            this, QStringLiteral("DNS"), QStringLiteral("IPv4 address:"), QLineEdit::Normal, QString(), &ok);
        if (!ok) return std::nullopt;
        return text;
    };
    m_askIgnoreMask = [this] { return AskIgnoreMask(this); };

    m_pageList = new QListWidget(this);
    m_pageList->setObjectName(QStringLiteral("pages"));
    m_pageList->addItems(PageNames());
    // The width fits the longest page name plus a margin for the frame and scroll bar.
    m_pageList->setFixedWidth(m_pageList->sizeHintForColumn(0) + 24);
    m_pages = new QStackedWidget(this);
    m_pages->setObjectName(QStringLiteral("pageStack"));
    // The builders must run in PageNames order, because the list row and the stack index are the
    // same number.
    for (QWidget* page : {BuildGeneralPage(), BuildNetworksPage(), BuildTimeoutsPage(), BuildTransfersPage(),
                          BuildSocksPage(), BuildDisplayPage(), BuildIdentPage(), BuildAssociationPage(),
                          BuildMessagesPage(), BuildDnsPage(), BuildCleanUpPage(), BuildMiscPage()})
        m_pages->addWidget(page);
    // Choosing row 3 ("Transfers") shows stack page 3.
    connect(m_pageList, &QListWidget::currentRowChanged, m_pages, &QStackedWidget::setCurrentIndex);

    auto* ok = Button(QStringLiteral("ok"), QStringLiteral("OK"), this);
    ok->setDefault(true);
    auto* cancel = Button(QStringLiteral("cancel"), QStringLiteral("Cancel"), this);
    auto* reload = Button(QStringLiteral("reload"), QStringLiteral("Reload"), this);
    connect(ok, &QPushButton::clicked, this, &Tsettingsform::accept);
    connect(cancel, &QPushButton::clicked, this, &Tsettingsform::reject);
    connect(reload, &QPushButton::clicked, this, &Tsettingsform::Reload);

    auto* body = new QHBoxLayout;
    body->addWidget(m_pageList);
    body->addWidget(m_pages, 1);
    auto* foot = new QHBoxLayout;
    foot->addWidget(reload);
    foot->addStretch(1);
    foot->addWidget(ok);
    foot->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(body, 1);
    layout->addLayout(foot);

    // Reload runs after all builders have registered their bindings, so every bound widget
    // receives its stored value. Row 0 then shows General.
    Reload();
    m_pageList->setCurrentRow(0);
}

Tsettingsform::~Tsettingsform() = default;

// --- building the pages -----------------------------------------------------

QCheckBox* Tsettingsform::Check(const QString& key, const QString& caption, bool Settings::*field)
{
    // The widget has no parent yet; the page gets it when the caller adds it to a layout. The
    // binding reads the bool through the member pointer and saves "1" or "0".
    auto* box = new QCheckBox(caption);
    box->setObjectName(key);
    m_bindings.append(Binding{key, [box, field](const Settings& s) { box->setChecked(s.*field); },
                              [box] { return Flag(box->isChecked()); }});
    return box;
}

QSpinBox* Tsettingsform::Spin(const QString& key, int minimum, int maximum,
                              std::function<int(const Settings&)> get)
{
    // Filling goes through setValue, which clamps to the range. A stored 500 in a 1 to 400 spin
    // shows 400, and 400 is what a save writes.
    auto* spin = new QSpinBox;
    spin->setObjectName(key);
    spin->setRange(minimum, maximum);
    spin->setAccelerated(true);
    m_bindings.append(Binding{key, [spin, get](const Settings& s) { spin->setValue(get(s)); },
                              [spin] { return QString::number(spin->value()); }});
    return spin;
}

QLineEdit* Tsettingsform::Edit(const QString& key, std::function<QString(const Settings&)> get)
{
    // The text is saved as typed. SaveIni trims or completes some keys afterwards.
    auto* edit = new QLineEdit;
    edit->setObjectName(key);
    m_bindings.append(Binding{key, [edit, get](const Settings& s) { edit->setText(get(s)); },
                              [edit] { return edit->text(); }});
    return edit;
}

// Button ids run upwards from firstValue. With firstValue 1 and four captions, the ids are 1 to 4
// and the radio object names are key1 to key4.
QButtonGroup* Tsettingsform::Choice(const QString& key, const QStringList& captions, int firstValue,
                                    std::function<int(const Settings&)> get, QWidget* parent)
{
    auto* group = new QButtonGroup(parent);
    group->setObjectName(key);
    for (int i = 0; i < captions.size(); ++i) {
        auto* radio = new QRadioButton(captions[i], parent);
        radio->setObjectName(key + QString::number(firstValue + i));
        group->addButton(radio, firstValue + i);
    }
    m_bindings.append(Binding{key,
                              [group, get, firstValue](const Settings& s) {
                                  QAbstractButton* button = group->button(get(s));
                                  // A stored value with no matching button checks the firstValue
                                  // button, so a group never stays unchecked after a fill.
                                  if (!button) button = group->button(firstValue);
                                  button->setChecked(true);
                              },
                              [group, firstValue] {
                                  // checkedId is -1 when nothing is checked, and firstValue is
                                  // written in that case.
                                  return QString::number(group->checkedId() < 0 ? firstValue
                                                                                : group->checkedId());
                              }});
    return group;
}

// Puts a "..." chooser, and optionally a Clear button, beside the edit. With file set it picks a
// single file; otherwise it picks a folder and appends a trailing slash.
QWidget* Tsettingsform::FolderField(QLineEdit* edit, bool clearButton, bool file)
{
    auto* field = new QWidget;
    auto* row = new QHBoxLayout(field);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(edit, 1);
    auto* choose = Button(edit->objectName() + QStringLiteral("Choose"), QStringLiteral("..."), field);
    choose->setFixedWidth(32);
    connect(choose, &QPushButton::clicked, this, [this, edit, file] {
        const QString chosen =
            file ? QFileDialog::getOpenFileName(this, QStringLiteral("Choose a sound"), edit->text(),
                                                QStringLiteral("All Files (*)"))
                 : QFileDialog::getExistingDirectory(this, QStringLiteral("Choose a folder"), edit->text());
        // The dialog starts at the current text. Cancel returns an empty string and leaves the
        // field unchanged.
        if (!chosen.isEmpty()) edit->setText(file ? chosen : WithSlash(chosen));
    });
    row->addWidget(choose);
    if (clearButton) {
        auto* clear = Button(edit->objectName() + QStringLiteral("Clear"), QStringLiteral("Clear"), field);
        connect(clear, &QPushButton::clicked, edit, &QLineEdit::clear);
        row->addWidget(clear);
    }
    return field;
}

QPushButton* Tsettingsform::ColourButton(int index)
{
    // Index 0 to 5 gives keys color1 to color6 and reads s.color[index].
    const QString key = QStringLiteral("color%1").arg(index + 1);
    auto* button = Button(key, QString(), nullptr);
    button->setFixedSize(48, 22);
    // The stored colour text is kept in the button's "colourValue" property, and that text is what
    // the binding saves. The button only displays it as its background, with white when the text
    // cannot be read.
    const auto show = [button](const QString& value) {
        button->setProperty("colourValue", value);
        const QColor colour = FromWindowsColor(value, Qt::white);
        button->setStyleSheet(
            QStringLiteral("background-color: %1; border: 1px solid gray;").arg(colour.name()));
    };
    connect(button, &QPushButton::clicked, this, [this, button, show] {
        const QColor chosen =
            QColorDialog::getColor(FromWindowsColor(button->property("colourValue").toString()), this);
        if (chosen.isValid()) show(ToWindowsColor(chosen));
    });
    m_bindings.append(Binding{key, [show, index](const Settings& s) { show(s.color[size_t(index)]); },
                              [button] { return button->property("colourValue").toString(); }});
    return button;
}

QWidget* Tsettingsform::BuildGeneralPage()
{
    QVBoxLayout* layout = nullptr;
    QWidget* page = NewPage(layout);

    auto* nicks = new QGroupBox(QStringLiteral("Nick names"), page);
    auto* nickGrid = new QGridLayout(nicks);
    // The nick list has no binding. The slots below write every change through the engine at once.
    m_nicks = new QListWidget(nicks);
    m_nicks->setObjectName(QStringLiteral("nicks"));
    m_nicks->setMaximumHeight(110);
    m_nickUp = Button(QStringLiteral("nickUp"), QStringLiteral("Up"), nicks);
    m_nickDown = Button(QStringLiteral("nickDown"), QStringLiteral("Down"), nicks);
    m_nick = new QLineEdit(nicks);
    m_nick->setObjectName(QStringLiteral("nick"));
    auto* nickNew = Button(QStringLiteral("nickNew"), QStringLiteral("New"), nicks);
    m_nickDelete = Button(QStringLiteral("nickDelete"), QStringLiteral("Delete"), nicks);
    m_nickApply = Button(QStringLiteral("nickApply"), QStringLiteral("Apply"), nicks);
    nickGrid->addWidget(m_nicks, 0, 0, 3, 1);
    nickGrid->addWidget(m_nickUp, 0, 1);
    nickGrid->addWidget(m_nickDown, 1, 1);
    auto* nickRow = new QHBoxLayout;
    nickRow->addWidget(new QLabel(QStringLiteral("Nick:"), nicks));
    nickRow->addWidget(m_nick, 1);
    nickRow->addWidget(nickNew);
    nickRow->addWidget(m_nickDelete);
    nickRow->addWidget(m_nickApply);
    nickGrid->addLayout(nickRow, 3, 0, 1, 2);
    connect(m_nicks, &QListWidget::currentRowChanged, this, &Tsettingsform::NickSelected);
    connect(m_nickUp, &QPushButton::clicked, this, [this] { NickMove(-1); });
    connect(m_nickDown, &QPushButton::clicked, this, [this] { NickMove(1); });
    // New clears the edit and enters adding mode. Apply becomes available even with no row
    // selected, and the next NickApply appends a nick instead of renaming one.
    connect(nickNew, &QPushButton::clicked, this, [this] {
        m_nick->clear();
        m_nickAdding = true;
        m_nickApply->setEnabled(true);
        m_nick->setFocus();
    });
    connect(m_nickDelete, &QPushButton::clicked, this, &Tsettingsform::NickDelete);
    connect(m_nickApply, &QPushButton::clicked, this, &Tsettingsform::NickApply);
    layout->addWidget(nicks);

    auto* user = new QFormLayout;
    m_name = Edit(QStringLiteral("name"), [](const Settings& s) { return s.name; });
    m_email = Edit(QStringLiteral("email"), [](const Settings& s) { return s.email; });
    user->addRow(QStringLiteral("Full Name:"), m_name);
    user->addRow(QStringLiteral("Email:"), m_email);
    layout->addLayout(user);

    auto* start = new QGroupBox(QStringLiteral("Start Quillon:"), page);
    auto* startRow = new QHBoxLayout(start);
    // Ids 0 to 2 follow the caption order: Maximized, Minimized, Normal.
    QButtonGroup* state = Choice(
        QStringLiteral("quillonws"),
        {QStringLiteral("Maximized"), QStringLiteral("Minimized"), QStringLiteral("Normal")}, 0,
        [](const Settings& s) { return s.quillonws; }, start);
    for (QAbstractButton* button : state->buttons())
        startRow->addWidget(button);
    startRow->addStretch(1);
    layout->addWidget(start);

    layout->addWidget(
        Check(QStringLiteral("rememberpos"), QStringLiteral("Remember positions"), &Settings::rememberpos));
    layout->addWidget(Check(QStringLiteral("autoupdate"),
                            QStringLiteral("Automatically check for updates on startup"),
                            &Settings::autoupdate));
    auto* browser = new QCheckBox(QStringLiteral("Use internal browser to show webpages"), page);
    browser->setObjectName(QStringLiteral("internalbrowser"));
    m_bindings.append(Binding{QStringLiteral("internalbrowser"),
                              [browser](const Settings& s) { browser->setChecked(s.internalbrowser != 0); },
                              [browser] { return Flag(browser->isChecked()); }});
    layout->addWidget(browser);
    layout->addStretch(1);
    return page;
}

QWidget* Tsettingsform::BuildNetworksPage()
{
    QVBoxLayout* layout = nullptr;
    QWidget* page = NewPage(layout);
    auto* row = new QHBoxLayout;
    // Filled by ShowNetworks from the engine's registry, not by a binding.
    m_networks = new QListWidget(page);
    m_networks->setObjectName(QStringLiteral("networks"));
    row->addWidget(m_networks, 1);
    auto* buttons = new QVBoxLayout;
    m_networkAdd = Button(QStringLiteral("networkAdd"), QStringLiteral("Add"), page);
    m_networkEdit = Button(QStringLiteral("networkEdit"), QStringLiteral("Edit"), page);
    m_networkDelete = Button(QStringLiteral("networkDelete"), QStringLiteral("Delete"), page);
    buttons->addWidget(m_networkAdd);
    buttons->addWidget(m_networkEdit);
    buttons->addWidget(m_networkDelete);
    buttons->addStretch(1);
    row->addLayout(buttons);
    layout->addLayout(row, 1);
    // A change of selection decides whether Edit and Delete are available.
    connect(m_networks, &QListWidget::currentRowChanged, this, &Tsettingsform::UpdateEnabled);
    connect(m_networks, &QListWidget::itemDoubleClicked, this, &Tsettingsform::NetworkEdit);
    connect(m_networkAdd, &QPushButton::clicked, this, &Tsettingsform::NetworkAdd);
    connect(m_networkEdit, &QPushButton::clicked, this, &Tsettingsform::NetworkEdit);
    connect(m_networkDelete, &QPushButton::clicked, this, &Tsettingsform::NetworkDelete);
    layout->addWidget(Check(QStringLiteral("onlyshowconnected"),
                            QStringLiteral("Only show connected networks at 'manual add to queue' window"),
                            &Settings::onlyshowconnected));
    layout->addWidget(Check(QStringLiteral("disableac"), QStringLiteral("Disable Autoconnects on startup"),
                            &Settings::disableac));
    layout->addWidget(Check(QStringLiteral("disableaj"), QStringLiteral("Disable Autojoins on startup"),
                            &Settings::disableaj));
    return page;
}

QWidget* Tsettingsform::BuildTimeoutsPage()
{
    QVBoxLayout* layout = nullptr;
    QWidget* page = NewPage(layout);
    auto* timeouts = new QGroupBox(QStringLiteral("Message Timeouts (secs)"), page);
    auto* timeoutForm = new QFormLayout(timeouts);
    const QStringList timeoutCaptions{QStringLiteral("Requesting"), QStringLiteral("Removing"),
                                      QStringLiteral("Cancelling"), QStringLiteral("Resuming")};
    // Keys timeout1 to timeout4 read timeout[0] to timeout[3], each in the range 1 to 400 seconds.
    for (int i = 0; i < 4; ++i)
        timeoutForm->addRow(timeoutCaptions[i] + QLatin1Char(':'),
                            Spin(QStringLiteral("timeout%1").arg(i + 1), 1, 400,
                                 [i](const Settings& s) { return s.timeout[size_t(i)]; }));
    layout->addWidget(timeouts);

    auto* delays = new QGroupBox(QStringLiteral("Retry Delays (secs)"), page);
    auto* delayForm = new QFormLayout(delays);
    const QStringList delayCaptions{QStringLiteral("Local Queue"), QStringLiteral("Transfer Failed"),
                                    QStringLiteral("Queue Full"), QStringLiteral("Timedout")};
    for (int i = 0; i < 4; ++i)
        delayForm->addRow(delayCaptions[i] + QLatin1Char(':'),
                          Spin(QStringLiteral("retrydelay%1").arg(i + 1), 150, 400,
                               [i](const Settings& s) { return s.retrydelay[size_t(i)]; }));
    layout->addWidget(delays);

    // Builds one row that reads as a sentence: text, field, text, then stretch.
    const auto line = [page](const QString& before, QWidget* field, const QString& after) {
        auto* row = new QHBoxLayout;
        row->addWidget(new QLabel(before, page));
        row->addWidget(field);
        row->addWidget(new QLabel(after, page));
        row->addStretch(1);
        return row;
    };
    layout->addLayout(
        line(QStringLiteral("Re-request queued pack if last message is more than"),
             Spin(QStringLiteral("rerequest"), 0, 9999, [](const Settings& s) { return s.rerequest; }),
             QStringLiteral("minutes ago")));
    layout->addLayout(line(QStringLiteral("Reconnect network after"),
                           Spin(QStringLiteral("reconnectinterval"), 1, 32000,
                                [](const Settings& s) { return s.reconnectinterval; }),
                           QStringLiteral("seconds of disconnect")));
    layout->addLayout(line(QStringLiteral("Wait"),
                           Spin(QStringLiteral("requestdelay"), 0, Settings::kMaxRequestDelay,
                                [](const Settings& s) { return s.requestdelay; }),
                           QStringLiteral("seconds before a request goes to the bot")));
    layout->addStretch(1);
    return page;
}

QWidget* Tsettingsform::BuildTransfersPage()
{
    QVBoxLayout* layout = nullptr;
    QWidget* page = NewPage(layout);
    auto* folders = new QFormLayout;
    m_downloadDir = Edit(QStringLiteral("downloaddir"), [](const Settings& s) { return s.downloaddir; });
    folders->addRow(QStringLiteral("Download Folder:"), FolderField(m_downloadDir, false, false));
    folders->addRow(
        QStringLiteral("Completed Folder:"),
        FolderField(Edit(QStringLiteral("completeddir"), [](const Settings& s) { return s.completeddir; }),
                    true, false));
    folders->addRow(QString(), Check(QStringLiteral("separatefolder"),
                                     QStringLiteral("Create separate download folder for each XDCC bot"),
                                     &Settings::separatefolder));
    folders->addRow(
        QStringLiteral("Sound on error:"),
        FolderField(Edit(QStringLiteral("soundonerror"), [](const Settings& s) { return s.soundonerror; }),
                    true, true));
    folders->addRow(QStringLiteral("Sound on completion:"),
                    FolderField(Edit(QStringLiteral("soundoncompletion"),
                                     [](const Settings& s) { return s.soundoncompletion; }),
                                true, true));
    layout->addLayout(folders);

    auto* counts = new QHBoxLayout;
    counts->addWidget(new QLabel(QStringLiteral("Max Transfers:"), page));
    counts->addWidget(
        Spin(QStringLiteral("maxtransfers"), 1, 99, [](const Settings& s) { return s.maxtransfers; }));
    counts->addSpacing(16);
    counts->addWidget(new QLabel(QStringLiteral("Max Retries:"), page));
    counts->addWidget(
        Spin(QStringLiteral("maxretries"), 1, 999, [](const Settings& s) { return s.maxretries; }));
    counts->addStretch(1);
    layout->addLayout(counts);

    auto* bandwidth = new QGroupBox(QStringLiteral("Bandwidth Control (per transfer)"), page);
    auto* bandwidthRow = new QHBoxLayout(bandwidth);
    m_bandwidthEnabled = Check(QStringLiteral("maxbandwidthenabled"), QStringLiteral("Enabled"),
                               &Settings::maxbandwidthenabled);
    m_bandwidth = new QSlider(Qt::Horizontal, bandwidth);
    m_bandwidth->setObjectName(QStringLiteral("maxbandwidth"));
    // The slider counts steps of 10 KB/s, and the stored value is the step count. A stored 5 shows
    // "KB/s: 50", and 1 to 30 covers 10 to 300 KB/s.
    m_bandwidth->setRange(1, 30);
    m_bandwidth->setPageStep(1);
    m_bandwidthText = new QLabel(bandwidth);
    m_bandwidthText->setObjectName(QStringLiteral("maxbandwidthText"));
    m_bandwidthText->setMinimumWidth(80);
    connect(m_bandwidth, &QSlider::valueChanged, m_bandwidthText,
            [this](int value) { m_bandwidthText->setText(QStringLiteral("KB/s: %1").arg(value * 10)); });
    m_bindings.append(Binding{QStringLiteral("maxbandwidth"),
                              [this](const Settings& s) {
                                  // A stored 0 fills 1 and a stored 45 fills 30. The label is set
                                  // directly here because setValue emits no valueChanged when the
                                  // slider already holds that value.
                                  m_bandwidth->setValue(std::clamp(s.maxbandwidth, 1, 30));
                                  m_bandwidthText->setText(
                                      QStringLiteral("KB/s: %1").arg(m_bandwidth->value() * 10));
                              },
                              [this] { return QString::number(m_bandwidth->value()); }});
    bandwidthRow->addWidget(m_bandwidthEnabled);
    bandwidthRow->addWidget(m_bandwidth, 1);
    bandwidthRow->addWidget(m_bandwidthText);
    layout->addWidget(bandwidth);

    auto* rollback = new QGroupBox(QStringLiteral("Rollback"), page);
    auto* rollbackRow = new QHBoxLayout(rollback);
    m_rollbackEnabled =
        Check(QStringLiteral("rollbackenabled"), QStringLiteral("Enabled"), &Settings::rollbackenabled);
    m_rollbackBytes =
        Spin(QStringLiteral("rollbackbytes"), 0, 65539, [](const Settings& s) { return s.rollbackbytes; });
    rollbackRow->addWidget(m_rollbackEnabled);
    rollbackRow->addWidget(new QLabel(QStringLiteral("Rollback (bytes):"), rollback));
    rollbackRow->addWidget(m_rollbackBytes);
    rollbackRow->addStretch(1);
    layout->addWidget(rollback);

    auto* dcc = new QGroupBox(QStringLiteral("DCC connections"), page);
    auto* dccForm = new QGridLayout(dcc);
    m_bindEnabled = Check(QStringLiteral("bindtolocalportenabled"), QStringLiteral("Bind to local port"),
                          &Settings::bindtolocalportenabled);
    m_bindPort = Spin(QStringLiteral("bindtolocalport"), 1, 65535,
                      [](const Settings& s) { return s.bindtolocalport; });
    m_dccPortRange =
        Edit(QStringLiteral("dccportrange"), [](const Settings& s) { return PortRangeText(s.dccportrange); });
    m_dccPortRange->setPlaceholderText(QStringLiteral("49152-49200"));
    m_dccAddress = Edit(QStringLiteral("dccaddress"), [](const Settings& s) { return s.dccaddress; });
    m_dccAddress->setPlaceholderText(QStringLiteral("the address of the IRC connection"));
    dccForm->addWidget(m_bindEnabled, 0, 0);
    dccForm->addWidget(m_bindPort, 0, 1);
    dccForm->addWidget(new QLabel(QStringLiteral("Passive DCC ports:"), dcc), 1, 0);
    dccForm->addWidget(m_dccPortRange, 1, 1);
    dccForm->addWidget(new QLabel(QStringLiteral("Passive DCC address:"), dcc), 2, 0);
    dccForm->addWidget(m_dccAddress, 2, 1);
    layout->addWidget(dcc);

    // Each switch enables or disables its own field: the bandwidth slider and label, the rollback
    // bytes, and the bind port.
    for (QCheckBox* box : {m_bandwidthEnabled, m_rollbackEnabled, m_bindEnabled})
        connect(box, &QCheckBox::toggled, this, &Tsettingsform::UpdateEnabled);
    layout->addStretch(1);
    return page;
}

QWidget* Tsettingsform::BuildSocksPage()
{
    QVBoxLayout* layout = nullptr;
    QWidget* page = NewPage(layout);
    auto* what = new QGroupBox(QStringLiteral("Firewall support:"), page);
    auto* whatRow = new QHBoxLayout(what);
    // Ids run from 1: None is 1 and Both is 4. FirewallWhatToKey turns the stored value into one
    // of these ids. Any id above 1 counts as using the proxy, in UpdateEnabled and in CheckFields.
    m_firewallWhat = Choice(
        QStringLiteral("firewallwhat"),
        {QStringLiteral("None"), QStringLiteral("DCC"), QStringLiteral("Server"), QStringLiteral("Both")}, 1,
        [](const Settings& s) { return FirewallWhatToKey(s.firewallwhat); }, what);
    for (QAbstractButton* button : m_firewallWhat->buttons())
        whatRow->addWidget(button);
    whatRow->addStretch(1);
    layout->addWidget(what);

    auto* protocol = new QGroupBox(QStringLiteral("Protocol"), page);
    auto* protocolRow = new QHBoxLayout(protocol);
    m_firewallType = Choice(
        QStringLiteral("firewalltype"),
        {QStringLiteral("Socks4"), QStringLiteral("Socks5"), QStringLiteral("Proxy (HTTP)")}, 1,
        [](const Settings& s) { return FirewallTypeToKey(s.firewalltype); }, protocol);
    for (QAbstractButton* button : m_firewallType->buttons()) {
        protocolRow->addWidget(button);
        // The protocol buttons are kept so UpdateEnabled can enable them together with the proxy
        // fields.
        m_protocolButtons.append(button);
    }
    protocolRow->addStretch(1);
    layout->addWidget(protocol);

    auto* form = new QFormLayout;
    m_firewallHost = Edit(QStringLiteral("firewallhost"), [](const Settings& s) { return s.firewallhost; });
    m_firewallUser =
        Edit(QStringLiteral("firewalluserid"), [](const Settings& s) { return s.firewalluserid; });
    // Stored enciphered: written on its own by SaveIni.
    m_firewallPass = new QLineEdit(page);
    m_firewallPass->setObjectName(QStringLiteral("firewallpass"));
    m_firewallPass->setEchoMode(QLineEdit::Password);
    m_firewallPort =
        Spin(QStringLiteral("firewallport"), 1, 65535, [](const Settings& s) { return s.firewallport; });
    form->addRow(QStringLiteral("Hostname:"), m_firewallHost);
    form->addRow(QStringLiteral("User ID:"), m_firewallUser);
    form->addRow(QStringLiteral("Password:"), m_firewallPass);
    form->addRow(QStringLiteral("Port:"), m_firewallPort);
    layout->addLayout(form);
    // idToggled fires for the button that turns off as well as the one that turns on.
    // UpdateEnabled reads checkedId, so the final state wins.
    connect(m_firewallWhat, &QButtonGroup::idToggled, this, &Tsettingsform::UpdateEnabled);
    layout->addStretch(1);
    return page;
}

QWidget* Tsettingsform::BuildDisplayPage()
{
    QVBoxLayout* layout = nullptr;
    QWidget* page = NewPage(layout);
    auto* colours = new QGroupBox(QStringLiteral("Colors"), page);
    auto* colourForm = new QFormLayout(colours);
    const QStringList captions{QStringLiteral("High priority color"),
                               QStringLiteral("Bot with free slots"),
                               QStringLiteral("Bot with free queue slots"),
                               QStringLiteral("Offline bot"),
                               QStringLiteral("Disconnected"),
                               QStringLiteral("No free/queue slots")};
    // Keys color1 to color6 line up with the captions. color1, the high-priority colour, is the
    // one the main window passes to the queue.
    for (int i = 0; i < 6; ++i)
        colourForm->addRow(captions[i] + QLatin1Char(':'), ColourButton(i));
    layout->addWidget(colours);

    auto* tray = new QGroupBox(QStringLiteral("Trayicon"), page);
    auto* trayRow = new QHBoxLayout(tray);
    trayRow->addWidget(Check(QStringLiteral("minimizetotray"), QStringLiteral("Minimize to tray"),
                             &Settings::minimizetotray));
    trayRow->addWidget(Check(QStringLiteral("minimizeonclose"), QStringLiteral("Minimize on close"),
                             &Settings::minimizeonclose));
    trayRow->addStretch(1);
    layout->addWidget(tray);

    auto* ping = new QGroupBox(QStringLiteral("Ping/Pong"), page);
    auto* pingRow = new QHBoxLayout(ping);
    pingRow->addWidget(
        Check(QStringLiteral("showpingpong"), QStringLiteral("Display"), &Settings::showpingpong));
    layout->addWidget(ping);

    auto* logs = new QGroupBox(QStringLiteral("Logs"), page);
    auto* logsForm = new QFormLayout(logs);
    logsForm->addRow(
        QStringLiteral("Timestamp format:"),
        Edit(QStringLiteral("timestampsformat"), [](const Settings& s) { return s.timestampsformat; }));
    layout->addWidget(logs);

    auto* splash = new QGroupBox(QStringLiteral("Splash screen"), page);
    auto* splashRow = new QHBoxLayout(splash);
    splashRow->addWidget(Check(QStringLiteral("splashscreenenabled"), QStringLiteral("Show splash screen"),
                               &Settings::splashscreenenabled));
    layout->addWidget(splash);
    layout->addStretch(1);
    return page;
}

QWidget* Tsettingsform::BuildIdentPage()
{
    QVBoxLayout* layout = nullptr;
    QWidget* page = NewPage(layout);
    m_identEnabled =
        Check(QStringLiteral("identenabled"), QStringLiteral("Enabled"), &Settings::identenabled);
    layout->addWidget(m_identEnabled);
    auto* form = new QFormLayout;
    m_identSystem = Edit(QStringLiteral("identsystem"), [](const Settings& s) { return s.identsystem; });
    m_identName = Edit(QStringLiteral("identname"), [](const Settings& s) { return s.identname; });
    m_identPort = Spin(QStringLiteral("identport"), 1, 65535, [](const Settings& s) {
        bool ok = false;
        // identport is stored as text. Text that does not parse as a number fills 113.
        const int port = s.identport.trimmed().toInt(&ok);
        return ok ? port : 113;
    });
    form->addRow(QStringLiteral("System:"), m_identSystem);
    form->addRow(QStringLiteral("Name:"), m_identName);
    form->addRow(QStringLiteral("Port:"), m_identPort);
    layout->addLayout(form);
    // Shows the ident daemon's state at the last ReadIni, not the values typed into the fields.
    m_identState = new QLabel(page);
    m_identState->setObjectName(QStringLiteral("identState"));
    m_identState->setWordWrap(true);
    m_identState->setTextFormat(Qt::PlainText);
    layout->addWidget(m_identState);
    auto* note =
        new QLabel(QStringLiteral("IRC servers ask port 113. On Linux only a privileged program may listen "
                                  "there: choose a port from 1024 up and forward 113 to it, or give the "
                                  "program the capability CAP_NET_BIND_SERVICE."),
                   page);
    note->setWordWrap(true);
    layout->addWidget(note);
    connect(m_identEnabled, &QCheckBox::toggled, this, &Tsettingsform::UpdateEnabled);
    layout->addStretch(1);
    return page;
}

QWidget* Tsettingsform::BuildAssociationPage()
{
    QVBoxLayout* layout = nullptr;
    QWidget* page = NewPage(layout);
    auto* association = new QGroupBox(QStringLiteral("Association with IRC URL"), page);
    auto* column = new QVBoxLayout(association);
    auto* associate = Button(QStringLiteral("associate"), QStringLiteral("Associate"), association);
    connect(associate, &QPushButton::clicked, this, [this] {
        QString error;
        // Registration runs at once when the button is clicked, independent of OK or Cancel.
        if (UrlSchemes::Register(QCoreApplication::applicationFilePath(), this, &error))
            m_prompt.tell(UserPrompt::Kind::Information,
                          QStringLiteral("Quillon successfully associated with irc:// & xdcc://."));
        else
            m_prompt.tell(UserPrompt::Kind::Warning,
                          QStringLiteral("Quillon could not be associated with irc:// & xdcc://: ") + error);
    });
    auto* row = new QHBoxLayout;
    row->addWidget(associate);
    row->addStretch(1);
    column->addLayout(row);
    column->addWidget(Check(QStringLiteral("autoassociate"),
                            QStringLiteral("Automatically associate Quillon with IRC url on startup"),
                            &Settings::autoassociate));
    layout->addWidget(association);
    layout->addWidget(Check(QStringLiteral("fastaddirclinks"), QStringLiteral("Fast add irc links"),
                            &Settings::fastaddirclinks));
    layout->addWidget(Check(QStringLiteral("readytouse"),
                            QStringLiteral("On DDE, check clipboard for ready-to-use commands"),
                            &Settings::readytouse));
    layout->addStretch(1);
    return page;
}

QWidget* Tsettingsform::BuildMessagesPage()
{
    QVBoxLayout* layout = nullptr;
    QWidget* page = NewPage(layout);
    layout->addWidget(Check(QStringLiteral("allowprivatemessages"), QStringLiteral("Allow private messages"),
                            &Settings::allowprivatemessages));
    layout->addWidget(Check(QStringLiteral("dedicatedpmwindow"),
                            QStringLiteral("Dedicated window (all private messages appear in one window)"),
                            &Settings::dedicatedpmwindow));
    auto* ignore = new QGroupBox(QStringLiteral("Ignore list"), page);
    auto* row = new QHBoxLayout(ignore);
    // The ignore list has no binding. IgnoreAdd and IgnoreDelete change the engine's list at once.
    m_ignoreList = new QListWidget(ignore);
    m_ignoreList->setObjectName(QStringLiteral("ignorelist"));
    row->addWidget(m_ignoreList, 1);
    auto* buttons = new QVBoxLayout;
    auto* add = Button(QStringLiteral("ignoreAdd"), QStringLiteral("Add"), ignore);
    auto* remove = Button(QStringLiteral("ignoreDelete"), QStringLiteral("Delete"), ignore);
    buttons->addWidget(add);
    buttons->addWidget(remove);
    buttons->addStretch(1);
    row->addLayout(buttons);
    connect(add, &QPushButton::clicked, this, &Tsettingsform::IgnoreAdd);
    connect(remove, &QPushButton::clicked, this, &Tsettingsform::IgnoreDelete);
    layout->addWidget(ignore, 1);
    auto* note = new QLabel(
        QStringLiteral("Note: Messages from bots in packet list are always allowed (except ignored bots)"),
        page);
    note->setWordWrap(true);
    layout->addWidget(note);
    return page;
}

QWidget* Tsettingsform::BuildDnsPage()
{
    QVBoxLayout* layout = nullptr;
    QWidget* page = NewPage(layout);
    layout->addWidget(new QLabel(QStringLiteral("Servers:"), page));
    auto* row = new QHBoxLayout;
    m_dnsServers = new QListWidget(page);
    m_dnsServers->setObjectName(QStringLiteral("dnsservers"));
    row->addWidget(m_dnsServers, 1);
    auto* buttons = new QVBoxLayout;
    auto* up = Button(QStringLiteral("dnsUp"), QStringLiteral("Up"), page);
    auto* down = Button(QStringLiteral("dnsDown"), QStringLiteral("Down"), page);
    auto* add = Button(QStringLiteral("dnsNew"), QStringLiteral("New"), page);
    auto* remove = Button(QStringLiteral("dnsDelete"), QStringLiteral("Delete"), page);
    for (QPushButton* button : {up, down, add, remove})
        buttons->addWidget(button);
    buttons->addStretch(1);
    row->addLayout(buttons);
    layout->addLayout(row, 1);
    auto* redetect = Button(QStringLiteral("dnsRedetect"), QStringLiteral("Redetect DNS servers"), page);
    auto* foot = new QHBoxLayout;
    foot->addWidget(redetect);
    foot->addStretch(1);
    layout->addLayout(foot);
    connect(up, &QPushButton::clicked, this, [this] { DnsMove(-1); });
    connect(down, &QPushButton::clicked, this, [this] { DnsMove(1); });
    connect(add, &QPushButton::clicked, this, &Tsettingsform::DnsNew);
    connect(remove, &QPushButton::clicked, this, &Tsettingsform::DnsDelete);
    connect(redetect, &QPushButton::clicked, this, &Tsettingsform::DnsRedetect);
    return page;
}

QWidget* Tsettingsform::BuildCleanUpPage()
{
    QVBoxLayout* layout = nullptr;
    QWidget* page = NewPage(layout);
    // Each interval spin ranges from 1 to 300 minutes and reads actioninterval[index], so key
    // actioninterval1 reads index 0.
    const auto minutes = [this](const QString& key, int index) {
        return Spin(key, 1, 300, [index](const Settings& s) { return s.actioninterval[size_t(index)]; });
    };

    auto* channels = new QGroupBox(QStringLiteral("Empty channels"), page);
    auto* channelColumn = new QVBoxLayout(channels);
    auto* first = new QHBoxLayout;
    first->addWidget(new QLabel(QStringLiteral("If channel joined for more than"), channels));
    first->addWidget(minutes(QStringLiteral("actioninterval1"), 0));
    first->addWidget(new QLabel(QStringLiteral("min has 0 bots then"), channels));
    first->addStretch(1);
    channelColumn->addLayout(first);
    const QStringList channelCaptions{QStringLiteral("Part"), QStringLiteral("Disable autojoin"),
                                      QStringLiteral("Remove from server file")};
    auto* channelRow = new QHBoxLayout;
    for (int i = 0; i < 3; ++i) {
        auto* box = new QCheckBox(channelCaptions[i], channels);
        // channelaction1 to channelaction3 read channelaction[0] to channelaction[2]. The boxes
        // are kept in m_channelAction for the removal rule and for ReadIni.
        const QString key = QStringLiteral("channelaction%1").arg(i + 1);
        box->setObjectName(key);
        m_bindings.append(
            Binding{key, [box, i](const Settings& s) { box->setChecked(s.channelaction[size_t(i)]); },
                    [box] { return Flag(box->isChecked()); }});
        m_channelAction[size_t(i)] = box;
        channelRow->addWidget(box);
    }
    channelRow->addStretch(1);
    channelColumn->addLayout(channelRow);
    channelColumn->addWidget(
        new QLabel(QStringLiteral("and if network has no channels with bots then"), channels));
    const QStringList networkCaptions{QStringLiteral("Disconnect"), QStringLiteral("Disable autoconnect"),
                                      QStringLiteral("Remove from server file")};
    auto* networkRow = new QHBoxLayout;
    for (int i = 0; i < 3; ++i) {
        auto* box = new QCheckBox(networkCaptions[i], channels);
        // networkaction1 to networkaction3 read networkaction[0] to networkaction[2], in the same
        // way as the channel row above.
        const QString key = QStringLiteral("networkaction%1").arg(i + 1);
        box->setObjectName(key);
        m_bindings.append(
            Binding{key, [box, i](const Settings& s) { box->setChecked(s.networkaction[size_t(i)]); },
                    [box] { return Flag(box->isChecked()); }});
        m_networkAction[size_t(i)] = box;
        networkRow->addWidget(box);
    }
    networkRow->addStretch(1);
    channelColumn->addLayout(networkRow);
    auto* every = new QHBoxLayout;
    every->addWidget(
        Check(QStringLiteral("actionenabled"), QStringLiteral("Enable every"), &Settings::actionenabled));
    every->addWidget(minutes(QStringLiteral("actioninterval2"), 1));
    every->addWidget(new QLabel(QStringLiteral("min"), channels));
    every->addStretch(1);
    channelColumn->addLayout(every);
    layout->addWidget(channels);

    auto* idle = new QGroupBox(QStringLiteral("Idle channels"), page);
    auto* idleColumn = new QVBoxLayout(idle);
    auto* after = new QHBoxLayout;
    m_leaveAfter = minutes(QStringLiteral("actioninterval3"), 2);
    after->addWidget(new QLabel(QStringLiteral("Leave idle channels after"), idle));
    after->addWidget(m_leaveAfter);
    after->addWidget(new QLabel(QStringLiteral("min"), idle));
    after->addStretch(1);
    idleColumn->addLayout(after);
    auto* leaveEvery = new QHBoxLayout;
    m_leaveEnabled =
        Check(QStringLiteral("actionenabled2"), QStringLiteral("Enable every"), &Settings::actionenabled2);
    m_leaveEvery = minutes(QStringLiteral("actioninterval4"), 3);
    leaveEvery->addWidget(m_leaveEnabled);
    leaveEvery->addWidget(m_leaveEvery);
    leaveEvery->addWidget(new QLabel(QStringLiteral("min"), idle));
    leaveEvery->addStretch(1);
    idleColumn->addLayout(leaveEvery);
    layout->addWidget(idle);

    // Removing from the file takes the lesser actions along.
    const auto removeRule = [this](std::array<QCheckBox*, 3>& boxes) {
        // The lambda captures the member array by reference, and the array lives as long as the
        // dialog. Checking the third box clears and disables the first two; unchecking it only
        // enables them again and does not restore their earlier ticks.
        connect(boxes[2], &QCheckBox::toggled, this, [&boxes](bool remove) {
            for (int i = 0; i < 2; ++i) {
                if (remove) boxes[size_t(i)]->setChecked(false);
                boxes[size_t(i)]->setEnabled(!remove);
            }
        });
    };
    removeRule(m_channelAction);
    removeRule(m_networkAction);
    // The leave-after and leave-every spins follow actionenabled2.
    connect(m_leaveEnabled, &QCheckBox::toggled, this, &Tsettingsform::UpdateEnabled);
    layout->addStretch(1);
    return page;
}

QWidget* Tsettingsform::BuildMiscPage()
{
    QVBoxLayout* layout = nullptr;
    QWidget* page = NewPage(layout);
    auto* form = new QFormLayout;
    m_versionReply = Edit(QStringLiteral("versionreply"), [](const Settings& s) { return s.versionreply; });
    // The placeholder shows the reply that SaveIni writes when the field is left empty.
    m_versionReply->setPlaceholderText(DefaultVersionReply());
    m_quitMessage = Edit(QStringLiteral("quitmessage"), [](const Settings& s) { return s.quitmessage; });
    form->addRow(QStringLiteral("Version reply:"), m_versionReply);
    form->addRow(QStringLiteral("Quit message:"), m_quitMessage);
    layout->addLayout(form);
    layout->addStretch(1);
    return page;
}

// --- reading and writing ---------------------------------------------------

void Tsettingsform::Reload()
{
    // The selected network's name is read before the list is rebuilt, so the same network stays
    // selected. Unsaved edits in bound fields are replaced by the file's values.
    ShowNetworks(SelectedNetwork());
    ReadIni();
}

void Tsettingsform::ReadIni()
{
    // The file as it stands; questions about missing folders are for the
    // start, not for the dialog.
    DecliningPrompt quiet;
    // Only the settings part of the result is used, and the file is read as it stands.
    const Settings settings = m_engine.Store().ReadSettings(quiet).settings;
    for (const Binding& binding : m_bindings)
        binding.fill(settings);
    // The password has no binding, so it is filled here.
    m_firewallPass->setText(settings.firewallpass);
    // The channel and network "Remove from server file" rule applies to what was read.
    for (auto* boxes : {&m_channelAction, &m_networkAction}) {
        for (int i = 0; i < 2; ++i)
            (*boxes)[size_t(i)]->setEnabled(!(*boxes)[2]->isChecked());
    }
    // After a reload the first nick and the first DNS server are selected.
    ShowNicks(m_engine.Store().ReadNickList(), 0);
    ShowDnsServers(m_engine.Store().ReadDNSServerList(), 0);
    m_ignoreList->clear();
    m_ignoreList->addItems(m_engine.Store().ReadIgnoreList());
    UpdateEnabled();
    ShowIdentState();
}

std::optional<Tsettingsform::Refusal> Tsettingsform::CheckFields() const
{
    // The text fields are checked in this order, and the first text that cannot be sent on IRC is
    // the one reported.
    const std::pair<QLineEdit*, QString> ircTexts[] = {{m_name, QStringLiteral("Full Name")},
                                                       {m_email, QStringLiteral("Email")},
                                                       {m_versionReply, QStringLiteral("Version reply")},
                                                       {m_quitMessage, QStringLiteral("Quit message")},
                                                       {m_identSystem, QStringLiteral("System")},
                                                       {m_identName, QStringLiteral("Name")}};
    for (const auto& [edit, caption] : ircTexts) {
        const QString why = IrcTextRefusal(caption, edit->text());
        if (why.isEmpty()) continue;
        // The page is derived from which edit failed, so that Refuse can show it.
        const QString page = edit == m_name || edit == m_email              ? QStringLiteral("General")
                             : edit == m_identSystem || edit == m_identName ? QStringLiteral("Ident server")
                                                                            : QStringLiteral("Misc");
        return Refusal{page, edit, why};
    }
    // System and name are required only when ident is enabled. Text made only of spaces counts as
    // empty.
    if (m_identEnabled->isChecked()) {
        if (m_identSystem->text().trimmed().isEmpty())
            return Refusal{QStringLiteral("Ident server"), m_identSystem,
                           QStringLiteral("You have to fill in a system.")};
        if (m_identName->text().trimmed().isEmpty())
            return Refusal{QStringLiteral("Ident server"), m_identName,
                           QStringLiteral("You have to fill in a name.")};
    }
    if (m_downloadDir->text().trimmed().isEmpty())
        return Refusal{QStringLiteral("Transfers"), m_downloadDir,
                       QStringLiteral("You have to choose a download folder.")};
    // The field must parse as one port or a range. The message gives the accepted form and limits.
    if (!ParsePortRange(m_dccPortRange->text()))
        return Refusal{
            QStringLiteral("Transfers"), m_dccPortRange,
            QStringLiteral("Passive DCC ports: one port or a range such as 49152-49200 (ports 1024 to "
                           "65535).")};
    const QString address = m_dccAddress->text().trimmed();
    // An empty address is allowed. Anything else must parse as an IP address, so a host name is
    // refused because QHostAddress does not resolve names.
    if (!address.isEmpty() && QHostAddress(address).isNull())
        return Refusal{
            QStringLiteral("Transfers"), m_dccAddress,
            QStringLiteral("Passive DCC address: an IP address such as 203.0.113.7, or empty for the "
                           "address of the IRC connection.")};
    // The hostname is needed for every firewall choice except None.
    if (m_firewallWhat->checkedId() > 1 && m_firewallHost->text().trimmed().isEmpty())
        return Refusal{QStringLiteral("Socks"), m_firewallHost,
                       QStringLiteral("You have to fill in the proxy's hostname.")};
    return std::nullopt;
}

void Tsettingsform::Refuse(const Refusal& refusal)
{
    // The page is switched before the message, so the field it refers to is visible, and the field
    // gets focus after the box closes.
    SelectPage(refusal.page);
    m_prompt.tell(UserPrompt::Kind::Error, refusal.text);
    if (refusal.field) refusal.field->setFocus();
}

bool Tsettingsform::SaveIni()
{
    // Nothing is written when any check fails, and the dialog stays open.
    if (const auto refusal = CheckFields()) {
        Refuse(*refusal);
        return false;
    }
    QList<std::pair<QString, QString>> values;
    for (const Binding& binding : m_bindings) {
        QString value = binding.value();
        if (binding.key == QLatin1String("versionreply") && value.isEmpty())
            value = DefaultVersionReply();
        else if (binding.key == QLatin1String("downloaddir") || binding.key == QLatin1String("completeddir"))
            value = WithSlash(value);
        else if (binding.key == QLatin1String("dccportrange"))
            value = PortRangeText(*ParsePortRange(value));
        else if (binding.key == QLatin1String("dccaddress") || binding.key == QLatin1String("firewallhost"))
            value = value.trimmed();
        values.append({binding.key, value});
    }
    // firststart is set to "0" on every successful save.
    values.append({QStringLiteral("firststart"), QStringLiteral("0")});
    // The && means the password is written only after the other values were written.
    const bool written =
        m_engine.Store().WriteValues(QString::fromLatin1(SettingsStore::kSettingsSection), values) &&
        m_engine.Store().WriteFirewallPass(m_firewallPass->text());
    if (!written) {
        m_prompt.tell(
            UserPrompt::Kind::Error,
            QStringLiteral("The settings could not be written to %1.").arg(m_engine.Store().Path()));
        return false;
    }
    return true;
}

void Tsettingsform::accept()
{
    // On a failed save the dialog stays open and keeps the user's edits.
    if (SaveIni()) QDialog::accept();
}

void Tsettingsform::SelectPage(const QString& name)
{
    const int index = int(PageNames().indexOf(name));
    // A name that is not in PageNames leaves the current page unchanged.
    if (index >= 0) m_pageList->setCurrentRow(index);
}

QString Tsettingsform::CurrentPage() const
{
    // An out-of-range index gives an empty string.
    return PageNames().value(m_pages->currentIndex());
}

void Tsettingsform::UpdateEnabled()
{
    m_bandwidth->setEnabled(m_bandwidthEnabled->isChecked());
    m_bandwidthText->setEnabled(m_bandwidthEnabled->isChecked());
    m_rollbackBytes->setEnabled(m_rollbackEnabled->isChecked());
    m_bindPort->setEnabled(m_bindEnabled->isChecked());
    // Any firewall choice except None enables the protocol buttons and the proxy fields.
    const bool proxy = m_firewallWhat->checkedId() > 1;
    for (QWidget* widget : m_protocolButtons)
        widget->setEnabled(proxy);
    for (QWidget* widget :
         std::initializer_list<QWidget*>{m_firewallHost, m_firewallUser, m_firewallPass, m_firewallPort})
        widget->setEnabled(proxy);
    const bool ident = m_identEnabled->isChecked();
    for (QWidget* widget : std::initializer_list<QWidget*>{m_identSystem, m_identName, m_identPort})
        widget->setEnabled(ident);
    m_leaveAfter->setEnabled(m_leaveEnabled->isChecked());
    m_leaveEvery->setEnabled(m_leaveEnabled->isChecked());

    // The network buttons need an editor and a network list loaded from a path. Add needs no
    // selection, while Edit and Delete do.
    const bool listOpen = m_networkEditor && !m_engine.NetList().Path().isEmpty();
    const bool selected = m_networks->currentItem() != nullptr;
    m_networkAdd->setEnabled(listOpen);
    m_networkEdit->setEnabled(listOpen && selected);
    m_networkDelete->setEnabled(listOpen && selected);
}

void Tsettingsform::ShowIdentState()
{
    const TTCPIdentDaemon* daemon = m_engine.IdentDaemon();
    // A listening daemon shows its port. Otherwise the engine's start error is shown if there is
    // one, and failing that the server is reported as not running.
    if (daemon && daemon->Listening())
        m_identState->setText(
            QStringLiteral("The ident server listens on port %1.").arg(daemon->ListeningPort()));
    else if (!m_engine.IdentError().isEmpty())
        m_identState->setText(QStringLiteral("The ident server could not start: ") + m_engine.IdentError());
    else
        m_identState->setText(QStringLiteral("The ident server is not running."));
}

// --- the nick list ---------------------------------------------------------

void Tsettingsform::ShowNicks(const QStringList& nicks, int select)
{
    m_nicks->clear();
    m_nicks->addItems(nicks);
    m_nickAdding = false;
    // The clamp gives -1 for an empty list, and a select of 5 with 3 nicks gives row 2. Adding
    // mode is reset before NickSelected works out the buttons.
    m_nicks->setCurrentRow(std::clamp(select, -1, int(m_nicks->count()) - 1));
    NickSelected();
}

void Tsettingsform::NickSelected()
{
    const int row = m_nicks->currentRow();
    const bool any = row >= 0;
    // Selecting a row leaves adding mode and copies that nick into the edit for renaming.
    if (any) {
        m_nick->setText(m_nicks->item(row)->text());
        m_nickAdding = false;
    }
    m_nickDelete->setEnabled(any);
    // Apply is enabled either to rename the selected nick or to add a new one.
    m_nickApply->setEnabled(any || m_nickAdding);
    m_nickUp->setEnabled(any && row > 0);
    // Up is disabled on the first row and Down on the last.
    m_nickDown->setEnabled(any && row < m_nicks->count() - 1);
}

void Tsettingsform::NickApply()
{
    const QString nick = m_nick->text().trimmed();
    const QString refusal = IrcTextRefusal(QStringLiteral("Nick"), nick);
    // Empty text, a comma, a space, or a character that would break the IRC line all get the same
    // message.
    if (nick.isEmpty() || nick.contains(QLatin1Char(',')) || nick.contains(QLatin1Char(' ')) ||
        !refusal.isEmpty()) {
        m_prompt.tell(UserPrompt::Kind::Error, QStringLiteral("A nick name is one word without commas."));
        m_nick->setFocus();
        return;
    }
    QStringList nicks = Items(*m_nicks);
    int row = m_nicks->currentRow();
    // A nick is added in adding mode or when no row is selected. The duplicate check ignores case,
    // so "Bob" is refused when "bob" exists.
    if (m_nickAdding || row < 0) {
        if (nicks.contains(nick, Qt::CaseInsensitive)) {
            m_prompt.tell(UserPrompt::Kind::Error, QStringLiteral("Duplicate nick name."));
            m_nick->setFocus();
            return;
        }
        nicks.append(nick);
        row = int(nicks.size()) - 1;
    } else {
        // Renaming compares against every other row only, so "bob" may be renamed to "Bob".
        for (int i = 0; i < nicks.size(); ++i) {
            if (i != row && nicks[i].compare(nick, Qt::CaseInsensitive) == 0) {
                m_prompt.tell(UserPrompt::Kind::Error, QStringLiteral("Duplicate nick name."));
                return;
            }
        }
        nicks[row] = nick;
    }
    // The list is written through the engine before it is shown. If writing fails, the displayed
    // list keeps its old contents.
    if (!m_engine.SetNickList(nicks)) {
        m_prompt.tell(UserPrompt::Kind::Error, QStringLiteral("The nick list could not be written."));
        return;
    }
    ShowNicks(nicks, row);
}

void Tsettingsform::NickDelete()
{
    const int row = m_nicks->currentRow();
    if (row < 0) return;
    // The last nick cannot be deleted.
    if (m_nicks->count() <= 1) {
        m_prompt.tell(UserPrompt::Kind::Warning, QStringLiteral("You need at least one nick name."));
        return;
    }
    QStringList nicks = Items(*m_nicks);
    nicks.removeAt(row);
    // The row below takes the selection, or the new last row: deleting row 2 of 3 selects row 1.
    if (m_engine.SetNickList(nicks)) ShowNicks(nicks, std::min(row, int(nicks.size()) - 1));
}

void Tsettingsform::NickMove(int by)
{
    const int row = m_nicks->currentRow();
    QStringList nicks = Items(*m_nicks);
    // A move past either end, or with no selection, does nothing.
    if (row < 0 || row + by < 0 || row + by >= nicks.size()) return;
    nicks.move(row, row + by);
    if (m_engine.SetNickList(nicks)) ShowNicks(nicks, row + by);
}

// --- the DNS server list ---------------------------------------------------

void Tsettingsform::ShowDnsServers(const QStringList& servers, int select)
{
    m_dnsServers->clear();
    m_dnsServers->addItems(servers);
    m_dnsServers->setCurrentRow(std::clamp(select, -1, int(m_dnsServers->count()) - 1));
}

void Tsettingsform::DnsNew()
{
    const std::optional<QString> answer = m_askDnsServer();
    if (!answer) return;
    const QString text = answer->trimmed();
    const QHostAddress address(text);
    // QHostAddress also accepts IPv6, so the protocol is checked as well.
    if (address.isNull() || address.protocol() != QAbstractSocket::IPv4Protocol) {
        m_prompt.tell(UserPrompt::Kind::Error, QStringLiteral("\"%1\" is not an IPv4 address.").arg(text));
        return;
    }
    QStringList servers = Items(*m_dnsServers);
    // Servers are stored in QHostAddress's text form, and duplicates are compared in that form.
    const QString normal = address.toString();
    if (servers.contains(normal)) {
        // An address that is already listed is selected instead of being added twice.
        m_dnsServers->setCurrentRow(int(servers.indexOf(normal)));
        return;
    }
    servers.append(normal);
    if (m_engine.SetDNSServers(servers)) ShowDnsServers(servers, int(servers.size()) - 1);
}

void Tsettingsform::DnsDelete()
{
    const int row = m_dnsServers->currentRow();
    if (row < 0) return;
    if (m_dnsServers->count() <= 1) {
        m_prompt.tell(UserPrompt::Kind::Warning, QStringLiteral("You need at least one DNS server."));
        return;
    }
    QStringList servers = Items(*m_dnsServers);
    servers.removeAt(row);
    if (m_engine.SetDNSServers(servers)) ShowDnsServers(servers, std::min(row, int(servers.size()) - 1));
}

void Tsettingsform::DnsMove(int by)
{
    const int row = m_dnsServers->currentRow();
    QStringList servers = Items(*m_dnsServers);
    if (row < 0 || row + by < 0 || row + by >= servers.size()) return;
    servers.move(row, row + by);
    if (m_engine.SetDNSServers(servers)) ShowDnsServers(servers, row + by);
}

void Tsettingsform::DnsRedetect()
{
    // The engine's redetected servers replace the list, and the first one is selected.
    ShowDnsServers(m_engine.RedetectDNSServers(), 0);
}

// --- the ignore list -------------------------------------------------------

void Tsettingsform::IgnoreAdd()
{
    const std::optional<MaskParts> parts = m_askIgnoreMask();
    if (!parts) return;
    // Empty parts become "*": a nick of "bot" alone gives "bot!*@*".
    const QString mask = MaskPart(parts->nick) + QLatin1Char('!') + MaskPart(parts->user) + QLatin1Char('@') +
                         MaskPart(parts->host);
    // A mask that matches everyone is added only after the user confirms; No is the default
    // answer.
    if (IgnoreList::MatchesEveryone(mask) &&
        !m_prompt.askYesNo(
            UserPrompt::Kind::Confirmation,
            QStringLiteral("%1 matches everyone: every private message and notice would be hidden, "
                           "bots' replies included. Add it anyway?")
                .arg(mask),
            false))
        return;
    QString why;
    // The engine can refuse a mask and give a reason, and then the list is left unchanged.
    if (!m_engine.Ignored().Add(mask, &why)) {
        m_prompt.tell(UserPrompt::Kind::Warning,
                      QStringLiteral("%1 was not added to the ignore list: %2").arg(mask, why));
        return;
    }
    // The mask is shown only after the engine has accepted it, and it becomes the selected row.
    m_ignoreList->addItem(mask);
    m_ignoreList->setCurrentRow(m_ignoreList->count() - 1);
    m_prompt.tell(UserPrompt::Kind::Information,
                  QStringLiteral("Added ") + mask + QStringLiteral(" to the ignore list."));
}

void Tsettingsform::IgnoreDelete()
{
    QListWidgetItem* item = m_ignoreList->currentItem();
    if (!item) return;
    // The row is removed only when the engine removed the mask. Deleting a QListWidgetItem also
    // takes it out of its list.
    if (m_engine.Ignored().Remove(item->text())) delete item;
}

// --- the networks ----------------------------------------------------------

void Tsettingsform::ShowNetworks(const QString& select)
{
    QStringList names;
    // Entries without an object are skipped, and the names are sorted ignoring case.
    for (const auto& item : m_engine.Networks().Networks()) {
        if (item.Object) names.append(item.Object->Name);
    }
    names.sort(Qt::CaseInsensitive);
    m_networks->clear();
    m_networks->addItems(names);
    const int row = int(names.indexOf(select));
    // A name that cannot be found selects the first row, or no row when the list is empty.
    m_networks->setCurrentRow(row >= 0 ? row : (names.isEmpty() ? -1 : 0));
    UpdateEnabled();
}

QString Tsettingsform::SelectedNetwork() const
{
    const QListWidgetItem* item = m_networks ? m_networks->currentItem() : nullptr;
    return item ? item->text() : QString();
}

void Tsettingsform::NetworkAdd()
{
    if (!m_networkEditor) return;
    QString added;
    // The connection is made just before the add command and removed just after it. A name
    // reported during the command is selected; when none is reported, the earlier selection is
    // kept.
    const auto connection = connect(m_networkEditor, &NetworkListEditor::networkAdded, this,
                                    [&added](const QString& name) { added = name; });
    m_networkEditor->AddNetworkCommand();
    disconnect(connection);
    ShowNetworks(added.isEmpty() ? SelectedNetwork() : added);
}

void Tsettingsform::NetworkEdit()
{
    const QString name = SelectedNetwork();
    if (!m_networkEditor || name.isEmpty()) return;
    const auto network = m_engine.NetList().FindNetwork(name);
    if (!network) return;
    // After the dialog, network->Name is read again so the list can select the network under any
    // new name.
    m_networkEditor->EditNetworkCommand(network);
    // The dialog may have renamed it.
    ShowNetworks(network->Name);
}

void Tsettingsform::NetworkDelete()
{
    const QString name = SelectedNetwork();
    if (!m_networkEditor || name.isEmpty()) return;
    const auto network = m_engine.NetList().FindNetwork(name);
    if (!network) return;
    const int row = m_networks->currentRow();
    // The pages and page list are disabled while the removal command runs and enabled again
    // afterwards.
    m_pages->setEnabled(false);
    m_pageList->setEnabled(false);
    m_networkEditor->RemoveNetworkCommand(network);
    m_pages->setEnabled(true);
    m_pageList->setEnabled(true);
    ShowNetworks(QString());
    // The same row index is selected again, or the last row when the list became shorter.
    m_networks->setCurrentRow(std::min(row, int(m_networks->count()) - 1));
}

} // namespace quillon
