// `tarvik serve`: one brick shared with many clients, over the framing
// endpoint (--listen) and the HTTP API with its dashboard (--http).
#pragma once

#include <cstddef>
#include <string>

#include "tools/tool_run.h"

struct ServeArguments {
  std::string listen;      // HOST:PORT of the framing endpoint; "" none
  std::string http;        // HOST:PORT of the HTTP API and page; "" none
  std::string token_file;  // the token; else one is made when a place is not loopback
  std::string tls_certificate;  // both set: --http is HTTPS
  std::string tls_key;
  std::size_t max_clients = 32;
};

int tool_serve(const ToolRun& run, const ServeArguments& arguments);
