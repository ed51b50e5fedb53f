#pragma once

#include <QWizard>

#include <functional>

class QLabel;
class QLineEdit;

namespace quillon {

class Engine;

// The first-start wizard: page one asks for the nick, full name and e-mail
// (each filled in and changed from its preset), page two for the primary DNS
// server. "Finish" stores the answers through the engine.
class Tsetupwizard : public QWizard
{
    Q_OBJECT

public:
    // Shows an error and gives the focus back to the field (tests replace it).
    using ErrorReporter = std::function<void(const QString&)>;
    // Asks for an IP address; empty: cancelled (tests replace it).
    using AddressAsker = std::function<QString()>;

    explicit Tsetupwizard(Engine& engine, QWidget* parent = nullptr);

    void SetErrorReporter(ErrorReporter report) { m_report = std::move(report); }
    void SetAddressAsker(AddressAsker ask) { m_ask = std::move(ask); }

    QLineEdit* NickField() const { return m_nick; }
    QLineEdit* FullNameField() const { return m_fullName; }
    QLineEdit* EmailField() const { return m_email; }
    QString DnsServerText() const;

    // "..." of page two: asks for an address and makes it the primary server.
    void ChangeDnsServer();

    bool validateCurrentPage() override;

private:
    bool CheckIdentity();
    bool CheckDns();
    void ShowDnsServer();

    Engine& m_engine;
    QLineEdit* m_nick = nullptr;
    QLineEdit* m_fullName = nullptr;
    QLineEdit* m_email = nullptr;
    QLabel* m_dns = nullptr;
    ErrorReporter m_report;
    AddressAsker m_ask;
    int m_identityPage = -1;
    int m_dnsPage = -1;
};

} // namespace quillon
