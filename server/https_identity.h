// The certificate and key that make the HTTP API HTTPS, loaded before
// serving starts, so a file that will not do ends the program at once.
#pragma once

#include <memory>
#include <string>

namespace http {
class TlsContext;
}

namespace server {

// Null with the reason when a file is missing, readable by others (the
// key), not PEM, or the key is not the certificate's.
std::shared_ptr<const http::TlsContext> load_https_identity(const std::string& certificate_path,
                                                            const std::string& key_path, std::string& error);

}  // namespace server
