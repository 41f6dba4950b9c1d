// Who may use the HTTP API: with a token set, a request carries it (the
// page's cookie, "Authorization: Bearer", or once ?token= on the page's own
// address, which sets the cookie); a request that names an Origin must come
// from the page's own (no other site's page may drive the brick).
#pragma once

#include <string>

#include "http/http_request.h"

namespace server {

inline constexpr const char* kTokenCookie = "tarvik_token";

struct AccessVerdict {
  int status = 200;        // 200 let in; 401 no or wrong token; 403 foreign origin
  std::string set_cookie;  // the cookie to set, when the token came in the query
};

// secure: the request came over HTTPS, so the cookie is sent over HTTPS only.
AccessVerdict check_access(const http::HttpRequest& request, const std::string& token, bool secure);

// The value of name in a query ("a=1&token=x"), "" when it is not there.
std::string query_value(const std::string& query, const std::string& name);
// The value of the request's cookie name, "" when it has none.
std::string cookie_value(const http::HttpRequest& request, const std::string& name);

}  // namespace server
