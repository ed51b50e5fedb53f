#pragma once

#include <QString>
#include <memory>
#include <mutex>

// OpenSSL's own types, kept out of every file that includes this one.
struct ssl_st;
struct ssl_ctx_st;

namespace quillon {

// One TLS client session over a connected, non-blocking socket. Each call
// does one step and says what it waits for (WantRead, WantWrite); the caller
// polls the socket and calls again, so a blocked wait stays the caller's and
// can be ended by its own wake-up. One thread reads while others write, and
// an SSL object must never be used by two threads at once: every call into
// OpenSSL runs under the session's lock, never a wait. A peer that has gone
// makes a call fail, never raise SIGPIPE.
//
// The certificate is checked against the system's trust store (the
// SSL_CERT_FILE and SSL_CERT_DIR variables point elsewhere, as with OpenSSL's
// own tools) and against the host name, but the handshake does not stop on a
// bad certificate: PeerCheck tells the caller, which decides (a pinned
// fingerprint may accept a certificate whose chain does not verify).
class TlsSession
{
public:
    enum class Step {
        Done,
        WantRead,
        WantWrite,
        Closed, // the peer ended the session (or closed the connection)
        Failed, // see ErrorText
    };

    struct PeerCheck
    {
        bool verified = false; // chain and host name check out
        QString problem;       // why not, for the user ("self-signed certificate", …)
        QString fingerprint;   // SHA-256 of the certificate, FormatCertFingerprint's form
    };

    // A session over `fd` for a server called `host` (a DNS name, sent as SNI,
    // or an address literal); null with *error set when OpenSSL cannot set
    // one up. The socket stays the caller's.
    static std::unique_ptr<TlsSession> Create(int fd, const QString& host, QString* error);
    ~TlsSession();
    TlsSession(const TlsSession&) = delete;
    TlsSession& operator=(const TlsSession&) = delete;

    Step Handshake();
    // Done: *received bytes (> 0) are in the buffer.
    Step Read(char* buffer, qsizetype max, qsizetype* received);
    // Done: *written bytes (> 0) went out; after a Want step, call again
    // with the same bytes.
    Step Write(const char* data, qsizetype size, qsizetype* written);
    // Sends the closing alert if the socket takes it at once; never waits.
    void Close();

    // After the handshake: the server's certificate as the trust store and
    // the host name see it.
    PeerCheck CheckPeer() const;
    // "TLSv1.3, TLS_AES_256_GCM_SHA384"
    QString Description() const;
    // Why the last step Failed, in OpenSSL's words.
    QString ErrorText() const;

private:
    TlsSession(ssl_ctx_st* context, ssl_st* ssl);
    // Maps an OpenSSL result to a step; keeps the error text on failure.
    Step StepOf(int result);

    mutable std::mutex m_mutex;
    ssl_ctx_st* m_context = nullptr;
    ssl_st* m_ssl = nullptr;
    QString m_error;
};

} // namespace quillon
