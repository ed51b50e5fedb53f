#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <optional>

namespace quillon::test {

// A certificate and its private key, as PEM files.
struct CertificateFiles
{
    QString certFile;
    QString keyFile;
};

// TLS certificates made at test time with the openssl tool, in a private
// folder that peers running as another user can read (test keys only):
// nothing of it is committed, and nothing outlives the object. EC keys keep
// it quick.
class TestCertificates
{
public:
    TestCertificates();

    // A certificate that signs itself, for these DNS names.
    std::optional<CertificateFiles> selfSigned(const QString& stem, const QStringList& dnsNames);
    // A certificate authority of our own, to be trusted through SSL_CERT_FILE.
    std::optional<CertificateFiles> authority(const QString& stem);
    // A server certificate for these DNS names, signed by the authority.
    std::optional<CertificateFiles> signedBy(const CertificateFiles& authority, const QString& stem,
                                             const QStringList& dnsNames);
    // "AB:CD:…", as the openssl tool prints it; "" on failure.
    QString sha256Fingerprint(const QString& certFile);

    QString errorString() const { return m_error; }

private:
    bool run(const QStringList& arguments, QByteArray* output = nullptr);
    QString path(const QString& name) const { return m_dir.filePath(name); }

    QTemporaryDir m_dir;
    QString m_error;
};

} // namespace quillon::test
