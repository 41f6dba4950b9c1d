// An HTTPS client on loopback for the tests of `tarvik serve --tls-cert`: it
// trusts only the certificate it is given, checks that it names 127.0.0.1,
// and sends and reads as HttpPeer does, every wait bounded.
#pragma once

#include <fcntl.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <string_view>

#include "support/loopback_socket.h"

namespace testing_support {

class TlsPeer {
 public:
  using Clock = std::chrono::steady_clock;

  // Connects and completes the handshake within timeout_ms.
  TlsPeer(int port, const std::string& trusted_certificate, int timeout_ms = 10000) {
    context_ = SSL_CTX_new(TLS_client_method());
    fd_ = connect_loopback(port);
    if (!context_ || fd_ < 0 || SSL_CTX_load_verify_locations(context_, trusted_certificate.c_str(), nullptr) != 1)
      return;
    SSL_CTX_set_verify(context_, SSL_VERIFY_PEER, nullptr);
    ssl_ = SSL_new(context_);
    if (!ssl_ || SSL_set_fd(ssl_, fd_) != 1) return;
    X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl_), "127.0.0.1");
    ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) | O_NONBLOCK);
    const auto end = Clock::now() + std::chrono::milliseconds(timeout_ms);
    connected_ = step(end, [this] { return SSL_connect(ssl_); }) > 0 && SSL_get_verify_result(ssl_) == X509_V_OK;
  }
  ~TlsPeer() {
    if (ssl_) SSL_free(ssl_);
    if (context_) SSL_CTX_free(context_);
    if (fd_ >= 0) ::close(fd_);
  }
  TlsPeer(const TlsPeer&) = delete;
  TlsPeer& operator=(const TlsPeer&) = delete;

  bool connected() const { return connected_; }

  bool send(std::string_view bytes, int timeout_ms = 10000) {
    const auto end = Clock::now() + std::chrono::milliseconds(timeout_ms);
    while (connected_ && !bytes.empty()) {
      const int sent = step(end, [&] { return SSL_write(ssl_, bytes.data(), static_cast<int>(bytes.size())); });
      if (sent <= 0) return false;
      bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return connected_;
  }
  // As HttpPeer's: until what came holds needle, or the end, or the time.
  bool read_until(std::string_view needle, int timeout_ms, std::size_t from = 0) {
    const auto end = Clock::now() + std::chrono::milliseconds(timeout_ms);
    while (received_.size() < from || received_.find(needle, from) == std::string::npos)
      if (!read_some(end)) return false;
    return true;
  }
  bool read_to_end(int timeout_ms) {
    const auto end = Clock::now() + std::chrono::milliseconds(timeout_ms);
    while (read_some(end)) {
    }
    return ended_;
  }
  const std::string& received() const { return received_; }

 private:
  static constexpr int kTimedOut = -2;

  // Runs an SSL call until it does more than wait for the socket
  // (kTimedOut when the time is up first).
  template <class Call>
  int step(Clock::time_point end, Call call) {
    for (;;) {
      ERR_clear_error();
      const int result = call();
      if (result > 0) return result;
      const int error = SSL_get_error(ssl_, result);
      if (error == SSL_ERROR_ZERO_RETURN) ended_ = true;
      if (error != SSL_ERROR_WANT_READ && error != SSL_ERROR_WANT_WRITE) return result;
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
      pollfd p{fd_, static_cast<short>(error == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT), 0};
      if (left <= 0 || ::poll(&p, 1, static_cast<int>(left)) <= 0) return kTimedOut;
    }
  }

  bool read_some(Clock::time_point end) {
    if (!connected_ || ended_) return false;
    char buffer[8192];
    const int got = step(end, [&] { return SSL_read(ssl_, buffer, sizeof buffer); });
    if (got <= 0) {
      // The server's close_notify, or its socket closed: the end either way.
      if (got != kTimedOut) ended_ = true;
      return false;
    }
    received_.append(buffer, static_cast<std::size_t>(got));
    return true;
  }

  SSL_CTX* context_ = nullptr;
  SSL* ssl_ = nullptr;
  int fd_ = -1;
  bool connected_ = false;
  bool ended_ = false;
  std::string received_;
};

}  // namespace testing_support
