/*
 * Runs one OpenSSL client connection. Create builds a fresh context and SSL object for each
 * session, sets the expected name or address for verification, and hands the socket to OpenSSL in
 * the client role. Handshake, Read, Write and Close each take the mutex, block SIGPIPE through
 * NoSigpipe, clear OpenSSL's error queue, make one OpenSSL call and let StepOf turn its result
 * into a Step, storing failure text in m_error. CheckPeer, Description and ErrorText only read
 * under the same mutex. The chain and the name are checked during the handshake, which never stops
 * for them; CheckPeer reports the outcome afterwards.
 */
#include "common/tlssession.h"

#include "common/certfingerprint.h"

#include <QHostAddress>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <pthread.h>
#include <signal.h>

namespace quillon {

namespace {

// The oldest error on this thread's OpenSSL queue, which is then emptied.
QString TakeOpenSslError()
{
    // Only the oldest code is kept; clearing drops any later ones so that the next call does not
    // report stale errors.
    const unsigned long code = ERR_get_error();
    ERR_clear_error();
    if (code == 0) return {};
    char text[256] = {};
    ERR_error_string_n(code, text, sizeof text);
    return QString::fromLatin1(text);
}

// OpenSSL writes to the socket with write(), which raises SIGPIPE when the
// peer has gone; plain sends use MSG_NOSIGNAL. While the guard lives, SIGPIPE
// is blocked on this thread, and one raised meanwhile is taken off again, so
// a server that hangs up ends the connection with an error, not the program.
class NoSigpipe
{
public:
    NoSigpipe()
    {
        sigemptyset(&m_pipe);
        sigaddset(&m_pipe, SIGPIPE);
        sigset_t pending;
        sigemptyset(&pending);
        sigpending(&pending);
        // Records whether SIGPIPE was already pending before the guard, so the destructor takes
        // away only one raised while the guard lived and leaves an earlier one alone.
        m_wasPending = sigismember(&pending, SIGPIPE) == 1;
        pthread_sigmask(SIG_BLOCK, &m_pipe, &m_old);
    }
    ~NoSigpipe()
    {
        if (!m_wasPending) {
            sigset_t pending;
            sigemptyset(&pending);
            sigpending(&pending);
            const timespec none{};
            // With a zero timeout sigtimedwait returns at once, removing the pending SIGPIPE. This
            // has to happen before the mask is restored below, or the signal would be delivered
            // then.
            if (sigismember(&pending, SIGPIPE) == 1) sigtimedwait(&m_pipe, nullptr, &none);
        }
        pthread_sigmask(SIG_SETMASK, &m_old, nullptr);
    }
    NoSigpipe(const NoSigpipe&) = delete;
    NoSigpipe& operator=(const NoSigpipe&) = delete;

private:
    sigset_t m_pipe;
    sigset_t m_old;
    bool m_wasPending = false;
};

} // namespace

TlsSession::TlsSession(ssl_ctx_st* context, ssl_st* ssl) : m_context(context), m_ssl(ssl) {}

TlsSession::~TlsSession()
{
    // The socket itself is not closed: SSL_set_fd leaves the descriptor open when the SSL object
    // is freed.
    SSL_free(m_ssl);
    SSL_CTX_free(m_context);
}

std::unique_ptr<TlsSession> TlsSession::Create(int fd, const QString& host, QString* error)
{
    // Clears the queue so that a failure below reports its own error, not one left on this thread
    // by an earlier call.
    ERR_clear_error();
    SSL_CTX* context = SSL_CTX_new(TLS_client_method());
    if (!context) {
        *error = TakeOpenSslError();
        return nullptr;
    }
    SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION);
    // Servers that just close the connection end the session like a plain one.
    SSL_CTX_set_options(context, SSL_OP_IGNORE_UNEXPECTED_EOF);
    // Lets a retried write after WantRead or WantWrite pass the same bytes from a different buffer
    // address, for example after the caller's array was reallocated.
    SSL_CTX_set_mode(context, SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    // Verified, but judged by the caller after the handshake (see CheckPeer).
    SSL_CTX_set_verify(context, SSL_VERIFY_NONE, nullptr);
    // A store that fails to load leaves every chain unverified, which the
    // check reports; it is no reason to refuse a pinned server.
    SSL_CTX_set_default_verify_paths(context);

    // No session owns the context yet, so this failure path frees it by hand.
    SSL* ssl = SSL_new(context);
    if (!ssl) {
        *error = TakeOpenSslError();
        SSL_CTX_free(context);
        return nullptr;
    }
    // From here the session owns both objects, and every early return frees them through its
    // destructor.
    std::unique_ptr<TlsSession> session(new TlsSession(context, ssl));
    const QByteArray name = host.toUtf8();
    const bool literal = !QHostAddress(host).isNull();
    const bool named =
        literal ? X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), name.constData()) == 1
                // SNI carries names only, never address literals.
                : SSL_set1_host(ssl, name.constData()) == 1 && SSL_set_tlsext_host_name(ssl, name.constData()) == 1;
    if (!named || SSL_set_fd(ssl, fd) != 1) {
        *error = TakeOpenSslError();
        // Fallback for a failure that left no OpenSSL error on the queue.
        if (error->isEmpty()) *error = QStringLiteral("cannot check the name ") + host;
        return nullptr;
    }
    // Only sets the client role; nothing is sent until the first Handshake call.
    SSL_set_connect_state(ssl);
    return session;
}

TlsSession::Step TlsSession::StepOf(int result)
{
    // SSL_get_error reads the error queue and errno, so StepOf must run straight after the OpenSSL
    // call, before anything else can change them.
    const int code = SSL_get_error(m_ssl, result);
    switch (code) {
    case SSL_ERROR_NONE:
        return Step::Done;
    case SSL_ERROR_WANT_READ:
        return Step::WantRead;
    case SSL_ERROR_WANT_WRITE:
        return Step::WantWrite;
    case SSL_ERROR_ZERO_RETURN:
        return Step::Closed;
    case SSL_ERROR_SYSCALL: {
        // errno is saved before TakeOpenSslError can overwrite it. An empty queue with errno 0
        // means the socket reached end-of-file, which is treated as Closed rather than Failed.
        const int error = errno;
        m_error = TakeOpenSslError();
        if (m_error.isEmpty() && error == 0) return Step::Closed;
        if (m_error.isEmpty()) m_error = QString::fromLocal8Bit(strerror(error));
        return Step::Failed;
    }
    default:
        m_error = TakeOpenSslError();
        // For example, "TLS error 1" when the queue is empty.
        if (m_error.isEmpty()) m_error = QStringLiteral("TLS error %1").arg(code);
        return Step::Failed;
    }
}

TlsSession::Step TlsSession::Handshake()
{
    std::lock_guard lock(m_mutex);
    const NoSigpipe noSigpipe;
    ERR_clear_error();
    // Reset so that StepOf can tell a plain end-of-file (errno still 0) from a socket error.
    errno = 0;
    return StepOf(SSL_do_handshake(m_ssl));
}

TlsSession::Step TlsSession::Read(char* buffer, qsizetype max, qsizetype* received)
{
    *received = 0;
    std::lock_guard lock(m_mutex);
    const NoSigpipe noSigpipe;
    ERR_clear_error();
    errno = 0;
    size_t count = 0;
    // A negative max is clamped to zero; SSL_read_ex returns 1 only when it has read at least one
    // byte.
    const int result = SSL_read_ex(m_ssl, buffer, size_t(std::max<qsizetype>(max, 0)), &count);
    if (result == 1) {
        *received = qsizetype(count);
        return Step::Done;
    }
    return StepOf(result);
}

TlsSession::Step TlsSession::Write(const char* data, qsizetype size, qsizetype* written)
{
    *written = 0;
    std::lock_guard lock(m_mutex);
    const NoSigpipe noSigpipe;
    ERR_clear_error();
    errno = 0;
    size_t count = 0;
    // A negative size is clamped to zero, as in Read.
    const int result = SSL_write_ex(m_ssl, data, size_t(std::max<qsizetype>(size, 0)), &count);
    if (result == 1) {
        *written = qsizetype(count);
        return Step::Done;
    }
    return StepOf(result);
}

void TlsSession::Close()
{
    std::lock_guard lock(m_mutex);
    const NoSigpipe noSigpipe;
    // Sends close_notify only after a finished handshake and does not wait for the reply; the
    // result is ignored, and the queue is cleared so its errors do not reach later calls on this
    // thread.
    if (SSL_is_init_finished(m_ssl)) SSL_shutdown(m_ssl);
    ERR_clear_error();
}

TlsSession::PeerCheck TlsSession::CheckPeer() const
{
    std::lock_guard lock(m_mutex);
    PeerCheck check;
    // get0: the certificate stays owned by the SSL object and is not freed here.
    X509* certificate = SSL_get0_peer_certificate(m_ssl);
    if (!certificate) {
        check.problem = QStringLiteral("the server sent no certificate");
        return check;
    }
    unsigned char digest[EVP_MAX_MD_SIZE] = {};
    unsigned int length = 0;
    // If the digest fails, the fingerprint stays empty and the check still reports the verify
    // result.
    if (X509_digest(certificate, EVP_sha256(), digest, &length) == 1)
        check.fingerprint = FormatCertFingerprint(QByteArray(reinterpret_cast<const char*>(digest), int(length)));
    // The result recorded during the handshake, including the name or address check set in Create,
    // even though SSL_VERIFY_NONE did not stop the handshake.
    const long result = SSL_get_verify_result(m_ssl);
    check.verified = result == X509_V_OK;
    if (!check.verified) check.problem = QString::fromLatin1(X509_verify_cert_error_string(result));
    return check;
}

QString TlsSession::Description() const
{
    std::lock_guard lock(m_mutex);
    return QString::fromLatin1(SSL_get_version(m_ssl)) + QStringLiteral(", ") +
           QString::fromLatin1(SSL_get_cipher_name(m_ssl));
}

QString TlsSession::ErrorText() const
{
    std::lock_guard lock(m_mutex);
    return m_error;
}

} // namespace quillon
