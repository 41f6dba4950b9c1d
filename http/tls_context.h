// HTTPS for the server: a certificate and its key, loaded once, and the TLS
// side of each connection it accepts (a ConnectionIo, so the server's loop
// is the same for both). TLS 1.2 at least. Its sockets never raise SIGPIPE
// and never block: the handshake and every record go as the poll allows.
#pragma once

#include <memory>
#include <string>

#include "http/connection_io.h"

namespace http {

class TlsContext : public std::enable_shared_from_this<TlsContext> {
 public:
  // The certificate (PEM, the server's first, then its chain) and its
  // private key (PEM, unencrypted, a file of mode 0600 or stricter). Null
  // with the reason when a file is missing, too open, not what it should
  // be, or the key is not the certificate's.
  static std::shared_ptr<TlsContext> load(const std::string& certificate_path, const std::string& key_path,
                                          std::string& error);
  ~TlsContext();
  TlsContext(const TlsContext&) = delete;
  TlsContext& operator=(const TlsContext&) = delete;

  // The server side of a TLS connection on an accepted non-blocking socket
  // (taken in any case); null when none can be made.
  std::unique_ptr<ConnectionIo> accept(int fd) const;

 private:
  struct Parts;
  explicit TlsContext(std::unique_ptr<Parts> parts);
  std::unique_ptr<Parts> parts_;
};

}  // namespace http
