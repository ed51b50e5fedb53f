/*
 * Makes throwaway TLS keys and certificates by running the openssl command-line tool, writing them
 * into a temporary folder that lives as long as the object. Each public method builds an openssl
 * argument list and passes it to run, which waits for the tool and, on failure, stores the command
 * and its merged output in m_error. selfSigned and authority each make a key and a certificate in
 * a single "req -x509" call. signedBy needs files from authority first: it makes a key and a
 * signing request, then has "x509 -req" sign it. Files are named after the stem, so reusing a stem
 * overwrites earlier files.
 */
#include "support/peers/testcertificates.h"

#include "support/peers/peerfiles.h"

#include <QDir>
#include <QFile>
#include <QProcess>

namespace quillon::test {

namespace {

// Bounds both the wait for openssl to finish and the wait after killing it, so one stuck call can
// block for up to about 60 seconds.
constexpr int kToolTimeoutMs = 30000;

// Key options shared by every key-making call: a fresh P-256 EC key each time, written without a
// passphrase (-nodes) so a server can load it unattended.
const QStringList kNewKey{QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                          QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes")};

// Builds the subjectAltName extension from the names, in order. For example, {"localhost",
// "a.test"} gives "subjectAltName=DNS:localhost,DNS:a.test".
QString AltNames(const QStringList& dnsNames)
{
    QStringList entries;
    for (const QString& name : dnsNames) entries << QStringLiteral("DNS:") + name;
    return QStringLiteral("subjectAltName=") + entries.join(QLatin1Char(','));
}

} // namespace

// QTemporaryDir replaces the XXXXXX with a unique suffix, and it removes the folder with its
// contents when the object is destroyed.
TestCertificates::TestCertificates() : m_dir(QDir::tempPath() + QStringLiteral("/quillon-certs-XXXXXX"))
{
    // A failure here only sets m_error. The constructor cannot report it otherwise, so callers
    // check errorString.
    if (!m_dir.isValid() || !OpenToPeers(m_dir.path())) m_error = QStringLiteral("no folder for certificates");
}

bool TestCertificates::run(const QStringList& arguments, QByteArray* output)
{
    QProcess tool;
    // Merged channels make openssl's error text part of m_error. They also mean that anything it
    // writes to stderr on success ends up in the returned output.
    tool.setProcessChannelMode(QProcess::MergedChannels);
    tool.start(QStringLiteral("openssl"), arguments);
    // A timeout, a crash and a nonzero exit all count as failure. A tool that cannot be started
    // also fails here, because waitForFinished then returns false.
    if (!tool.waitForFinished(kToolTimeoutMs) || tool.exitStatus() != QProcess::NormalExit ||
        tool.exitCode() != 0) {
        m_error = QStringLiteral("openssl %1: %2").arg(arguments.join(' '), QString::fromLocal8Bit(tool.readAll()));
        // After a timeout the tool may still be running. It is killed and reaped so the QProcess
        // is not destroyed with a live child.
        if (tool.state() != QProcess::NotRunning) {
            tool.kill();
            tool.waitForFinished(kToolTimeoutMs);
        }
        return false;
    }
    // A successful call leaves m_error as it was. Only failures overwrite it.
    if (output) *output = tool.readAll();
    return true;
}

std::optional<CertificateFiles> TestCertificates::selfSigned(const QString& stem, const QStringList& dnsNames)
{
    // For example, stem "server" gives "server.crt" and "server.key" inside the object's folder.
    const CertificateFiles files{path(stem + QStringLiteral(".crt")), path(stem + QStringLiteral(".key"))};
    QStringList arguments{QStringLiteral("req"), QStringLiteral("-x509")};
    // The certificate's common name is the first DNS name, and all the names go into
    // subjectAltName. Validity is two days.
    arguments << kNewKey
              << QStringList{QStringLiteral("-keyout"), files.keyFile,   QStringLiteral("-out"),
                             files.certFile,            QStringLiteral("-days"), QStringLiteral("2"),
                             QStringLiteral("-subj"),   QStringLiteral("/CN=") + dnsNames.value(0),
                             QStringLiteral("-addext"), AltNames(dnsNames)};
    if (!run(arguments)) return std::nullopt;
    // ngircd reads them as its own user.
    QFile::setPermissions(files.keyFile, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther | QFile::ReadGroup);
    return files;
}

std::optional<CertificateFiles> TestCertificates::authority(const QString& stem)
{
    // This certificate has no subjectAltName. Its CA:TRUE basic constraint and its keyCertSign
    // usage let it sign the certificates made by signedBy.
    const CertificateFiles files{path(stem + QStringLiteral(".crt")), path(stem + QStringLiteral(".key"))};
    QStringList arguments{QStringLiteral("req"), QStringLiteral("-x509")};
    arguments << kNewKey
              << QStringList{QStringLiteral("-keyout"), files.keyFile,
                             QStringLiteral("-out"), files.certFile,
                             QStringLiteral("-days"), QStringLiteral("2"),
                             QStringLiteral("-subj"), QStringLiteral("/CN=Quillon Test Authority"),
                             QStringLiteral("-addext"), QStringLiteral("basicConstraints=critical,CA:TRUE"),
                             QStringLiteral("-addext"), QStringLiteral("keyUsage=critical,keyCertSign,cRLSign")};
    if (!run(arguments)) return std::nullopt;
    return files;
}

std::optional<CertificateFiles> TestCertificates::signedBy(const CertificateFiles& authority, const QString& stem,
                                                           const QStringList& dnsNames)
{
    const CertificateFiles files{path(stem + QStringLiteral(".crt")), path(stem + QStringLiteral(".key"))};
    // The signing request stays in the folder as stem.csr next to the key and certificate.
    const QString request = path(stem + QStringLiteral(".csr"));
    QStringList arguments{QStringLiteral("req"), QStringLiteral("-new")};
    arguments << kNewKey
              << QStringList{QStringLiteral("-keyout"), files.keyFile,
                             QStringLiteral("-out"), request,
                             QStringLiteral("-subj"), QStringLiteral("/CN=") + dnsNames.value(0),
                             QStringLiteral("-addext"), AltNames(dnsNames)};
    if (!run(arguments)) return std::nullopt;
    // -CAcreateserial lets openssl make a serial-number file for the authority if none exists.
    // "-copy_extensions copy" carries the request's subjectAltName into the signed certificate.
    if (!run({QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"), request,
              QStringLiteral("-CA"), authority.certFile, QStringLiteral("-CAkey"), authority.keyFile,
              QStringLiteral("-CAcreateserial"), QStringLiteral("-copy_extensions"), QStringLiteral("copy"),
              QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-out"), files.certFile}))
        return std::nullopt;
    // Owner read/write, group and others read, as in selfSigned. The result of setPermissions is
    // not checked.
    QFile::setPermissions(files.keyFile, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther | QFile::ReadGroup);
    return files;
}

QString TestCertificates::sha256Fingerprint(const QString& certFile)
{
    QByteArray output;
    if (!run({QStringLiteral("x509"), QStringLiteral("-in"), certFile, QStringLiteral("-noout"),
              QStringLiteral("-fingerprint"), QStringLiteral("-sha256")},
             &output))
        return {};
    // "sha256 Fingerprint=AB:CD:…"
    const qsizetype equals = output.indexOf('=');
    // Keeps what follows the first '=', trimmed. For example, "sha256 Fingerprint=AB:CD\n" gives
    // "AB:CD". Output without '=' gives an empty string.
    return equals < 0 ? QString() : QString::fromLatin1(output.mid(equals + 1).trimmed());
}

} // namespace quillon::test
