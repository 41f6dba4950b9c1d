#include "http/tls_context.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <openssl/bio.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "protocol/local_file.h"

namespace http {

namespace {

// Bounds on what is read of the files: a chain of a few certificates, one key.
constexpr std::size_t kLongestCertificateFile = 256 * 1024;
constexpr std::size_t kLongestKeyFile = 64 * 1024;

// The socket under a TLS connection, written with MSG_NOSIGNAL (a peer gone
// must not end the program) and never waited on.
int socket_of(BIO* bio) { return static_cast<int>(reinterpret_cast<std::intptr_t>(BIO_get_data(bio))); }

int socket_write(BIO* bio, const char* data, int size) {
  BIO_clear_retry_flags(bio);
  ssize_t sent = 0;
  do sent = ::send(socket_of(bio), data, static_cast<std::size_t>(size), MSG_NOSIGNAL | MSG_DONTWAIT);
  while (sent < 0 && errno == EINTR);
  if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) BIO_set_retry_write(bio);
  return static_cast<int>(sent);
}

int socket_read(BIO* bio, char* into, int size) {
  BIO_clear_retry_flags(bio);
  ssize_t got = 0;
  do got = ::recv(socket_of(bio), into, static_cast<std::size_t>(size), MSG_DONTWAIT);
  while (got < 0 && errno == EINTR);
  if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) BIO_set_retry_read(bio);
  return static_cast<int>(got);
}

long socket_control(BIO*, int command, long, void*) { return command == BIO_CTRL_FLUSH ? 1 : 0; }

// Asked for a passphrase: there is none, so an encrypted key does not load
// (instead of a prompt on the terminal).
int no_passphrase(char*, int, int, void*) { return 0; }

// OpenSSL's reason for the last failure, as " (reason)", or "".
std::string openssl_reason() {
  const unsigned long code = ERR_peek_last_error();
  ERR_clear_error();
  const char* reason = code != 0 ? ERR_reason_error_string(code) : nullptr;
  return reason ? std::string(" (") + reason + ")" : "";
}

std::unique_ptr<BIO, decltype(&BIO_free)> memory_of(const std::string& text) {
  return {BIO_new_mem_buf(text.data(), static_cast<int>(text.size())), &BIO_free};
}

class TlsIo final : public ConnectionIo {
 public:
  TlsIo(int fd, SSL* ssl, std::shared_ptr<const TlsContext> context)
      : ConnectionIo(fd), ssl_(ssl), context_(std::move(context)) {}
  ~TlsIo() override { SSL_free(ssl_); }

  IoResult read(char* into, std::size_t size) override {
    ERR_clear_error();
    const int got = SSL_read(ssl_, into, static_cast<int>(std::min<std::size_t>(size, INT_MAX)));
    if (got <= 0) return stopped(got, read_wants_);
    read_wants_ = POLLIN;
    return {IoStatus::kDone, static_cast<std::size_t>(got)};
  }

  IoResult write(const char* data, std::size_t size) override {
    ERR_clear_error();
    const int sent = SSL_write(ssl_, data, static_cast<int>(std::min<std::size_t>(size, INT_MAX)));
    if (sent <= 0) return stopped(sent, write_wants_);
    write_wants_ = POLLOUT;
    return {IoStatus::kDone, static_cast<std::size_t>(sent)};
  }

  short events(short wanted) const override {
    return static_cast<short>(((wanted & POLLIN) ? read_wants_ : 0) | ((wanted & POLLOUT) ? write_wants_ : 0));
  }

  bool pending() const override { return SSL_pending(ssl_) > 0; }

  void end_writing() override {
    // close_notify, as far as the socket takes it now; the reply before it
    // carried its length, so a peer that misses it loses nothing.
    if (!broken_ && SSL_is_init_finished(ssl_)) {
      ERR_clear_error();
      SSL_shutdown(ssl_);
      ERR_clear_error();
    }
    ConnectionIo::end_writing();
  }

 private:
  // Why a read or write moved nothing; wants: what the next try waits for.
  IoResult stopped(int result, short& wants) {
    switch (SSL_get_error(ssl_, result)) {
      case SSL_ERROR_WANT_READ: wants = POLLIN; return {IoStatus::kWait, 0};
      case SSL_ERROR_WANT_WRITE: wants = POLLOUT; return {IoStatus::kWait, 0};
      case SSL_ERROR_ZERO_RETURN: return {IoStatus::kEnd, 0};
      default:
        // A handshake that failed (plain HTTP on this port, no common
        // cipher), a bad record, a reset: nothing more goes over it.
        broken_ = true;
        ERR_clear_error();
        return {IoStatus::kFailed, 0};
    }
  }

  SSL* ssl_;
  std::shared_ptr<const TlsContext> context_;  // its method and settings outlive the connection
  short read_wants_ = POLLIN;
  short write_wants_ = POLLOUT;
  bool broken_ = false;
};

}  // namespace

struct TlsContext::Parts {
  SSL_CTX* context = nullptr;
  BIO_METHOD* socket_method = nullptr;
  ~Parts() {
    SSL_CTX_free(context);
    if (socket_method) BIO_meth_free(socket_method);
  }
};

TlsContext::TlsContext(std::unique_ptr<Parts> parts) : parts_(std::move(parts)) {}
TlsContext::~TlsContext() = default;

std::shared_ptr<TlsContext> TlsContext::load(const std::string& certificate_path, const std::string& key_path,
                                             std::string& error) {
  ERR_clear_error();
  std::string certificate, key;
  const auto read = [&error](localfile::ReadResult result, const std::string& path) {
    if (result == localfile::ReadResult::ok) return true;
    error = path + ": " + (result == localfile::ReadResult::absent ? "no such file" : error);
    return false;
  };
  if (!read(localfile::read_bounded(certificate_path, kLongestCertificateFile, certificate, error), certificate_path))
    return nullptr;
  const bool key_read = read(localfile::read_private(key_path, kLongestKeyFile, key, error), key_path);
  // The key's text is wiped whatever becomes of it.
  struct Wipe {
    std::string& text;
    ~Wipe() { OPENSSL_cleanse(text.data(), text.size()); }
  } wipe{key};
  if (!key_read) return nullptr;

  auto parts = std::make_unique<Parts>();
  parts->context = SSL_CTX_new(TLS_server_method());
  const int method_index = BIO_get_new_index();
  if (method_index > 0) parts->socket_method = BIO_meth_new(method_index | BIO_TYPE_SOURCE_SINK, "tarvik socket");
  if (!parts->context || !parts->socket_method || !BIO_meth_set_write(parts->socket_method, socket_write) ||
      !BIO_meth_set_read(parts->socket_method, socket_read) || !BIO_meth_set_ctrl(parts->socket_method, socket_control) ||
      !SSL_CTX_set_min_proto_version(parts->context, TLS1_2_VERSION)) {
    error = "cannot set up TLS" + openssl_reason();
    return nullptr;
  }
  SSL_CTX_set_options(parts->context, SSL_OP_NO_RENEGOTIATION | SSL_OP_IGNORE_UNEXPECTED_EOF);
  // Partial writes: an event stream or a reply goes out as the socket takes
  // it; released buffers: a hundred idle streams hold little memory.
  SSL_CTX_set_mode(parts->context,
                   SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER | SSL_MODE_RELEASE_BUFFERS);

  const auto certificates = memory_of(certificate);
  X509* own = PEM_read_bio_X509_AUX(certificates.get(), nullptr, no_passphrase, nullptr);
  const bool used = own && SSL_CTX_use_certificate(parts->context, own) == 1;
  X509_free(own);
  if (!used) {
    error = certificate_path + ": not a certificate in PEM form" + openssl_reason();
    return nullptr;
  }
  while (X509* link = PEM_read_bio_X509(certificates.get(), nullptr, no_passphrase, nullptr)) {
    if (SSL_CTX_add0_chain_cert(parts->context, link) != 1) {
      X509_free(link);
      error = certificate_path + ": a certificate of its chain is refused" + openssl_reason();
      return nullptr;
    }
  }
  ERR_clear_error();  // the end of the chain reads as a failure

  EVP_PKEY* private_key = PEM_read_bio_PrivateKey(memory_of(key).get(), nullptr, no_passphrase, nullptr);
  if (!private_key) {
    ERR_clear_error();
    error = key_path + ": not a private key in PEM form without a passphrase";
    return nullptr;
  }
  const bool matches = SSL_CTX_use_PrivateKey(parts->context, private_key) == 1 &&
                       SSL_CTX_check_private_key(parts->context) == 1;
  EVP_PKEY_free(private_key);
  if (!matches) {
    ERR_clear_error();
    error = key_path + ": not the key of the certificate in " + certificate_path;
    return nullptr;
  }
  return std::shared_ptr<TlsContext>(new TlsContext(std::move(parts)));
}

std::unique_ptr<ConnectionIo> TlsContext::accept(int fd) const {
  SSL* ssl = SSL_new(parts_->context);
  BIO* socket = ssl ? BIO_new(parts_->socket_method) : nullptr;
  if (!socket) {
    SSL_free(ssl);
    ::close(fd);
    ERR_clear_error();
    return nullptr;
  }
  BIO_set_data(socket, reinterpret_cast<void*>(static_cast<std::intptr_t>(fd)));
  BIO_set_init(socket, 1);
  SSL_set_bio(ssl, socket, socket);
  SSL_set_accept_state(ssl);
  return std::make_unique<TlsIo>(fd, ssl, shared_from_this());
}

}  // namespace http
