/*
 * Hands both paths to http::TlsContext::load and returns its result as it comes, with error passed
 * through for the loader to fill.
 */
#include "server/https_identity.h"

#include "http/tls_context.h"

namespace server {

std::shared_ptr<const http::TlsContext> load_https_identity(const std::string& certificate_path,
                                                            const std::string& key_path, std::string& error) {
  return http::TlsContext::load(certificate_path, key_path, error);
}

}  // namespace server
