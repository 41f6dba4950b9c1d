// `tarvik serve` as others reach it: HTTPS on --http with a throwaway
// certificate made for the test (the API, its cookie, an event stream,
// plain HTTP and stalled handshakes beside them, files that will not do),
// and a bind to every address, where nothing gets in without the token.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>

#include "support/http_peer.h"
#include "support/run_program.h"
#include "support/sim_process.h"
#include "support/tls_peer.h"

namespace {

using testing_support::HttpPeer;
using testing_support::port_after;
using testing_support::ProgramOptions;
using testing_support::request_text;
using testing_support::status_of;
using testing_support::TlsPeer;

const std::string kToken = "0123456789abcdef0123456789abcdef";
// Complete header line with its CRLF, ready to be passed as the headers of a request.
const std::string kBearer = "Authorization: Bearer " + kToken + "\r\n";

// A self-signed certificate for 127.0.0.1, FOLDER/NAME.crt, and its key,
// FOLDER/NAME.key, of mode 0600.
bool make_certificate(const std::string& folder, const std::string& name) {
  const std::string key = folder + "/" + name + ".key";
  // The key has no passphrase (-nodes), so serve can load it unattended. The address is also given
  // as a subjectAltName because TLS clients check an IP address against that entry. The paths
  // stand in single quotes for the shell, so they must not contain one themselves.
  const std::string command = "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 "
                              "-subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 -keyout '" + key + "' -out '" +
                              folder + "/" + name + ".crt' 2>/dev/null";
  // The mode matters: serve turns down a key file that others may read, as the certificate cases
  // below show.
  return std::system(command.c_str()) == 0 && ::chmod(key.c_str(), 0600) == 0;
}

// This machine's first IPv4 address that is not loopback; else 127.0.0.1.
std::string outside_address() {
  ifaddrs* all = nullptr;
  if (::getifaddrs(&all) != 0) return "127.0.0.1";
  std::string found = "127.0.0.1";
  for (const ifaddrs* a = all; a; a = a->ifa_next) {
    // An interface may have no address at all, so ifa_addr is tested before its family is looked
    // at.
    if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET || !(a->ifa_flags & IFF_UP) || (a->ifa_flags & IFF_LOOPBACK))
      continue;
    char text[INET_ADDRSTRLEN];
    if (::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(a->ifa_addr)->sin_addr, text, sizeof text)) {
      // Copies the text out of the local buffer; the interface list is freed after the loop on
      // every path, so nothing returned may point into it.
      found = text;
      break;
    }
  }
  ::freeifaddrs(all);
  return found;
}

// Gives each test its own folder with a certificate, key and token file, plus one serve process. A
// test calls start_https first, which fills in port_, and then talks to that port through https()
// or peers of its own. TearDown stops serve even when an assertion has ended the test early.
class ServeAccessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = testing_support::make_temp_dir();
    cert_ = folder_ + "/server.crt";
    key_ = folder_ + "/server.key";
    token_file_ = folder_ + "/token";
    std::ofstream(token_file_) << kToken << "\n";
    ::chmod(token_file_.c_str(), 0600);
    ::setenv("TARVIK_BRICKS", "sim", 1);
    // A fatal failure here keeps the test body from running without a certificate.
    ASSERT_TRUE(make_certificate(folder_, "server"));
  }
  void TearDown() override { serve_.stop(); }

  // serve over HTTPS on a free loopback port; true once it listens.
  bool start_https(std::vector<std::string> more = {}) {
    // Port 0 lets the system pick a free port, so parallel runs do not collide; the port picked is
    // then read from the first line serve prints.
    std::vector<std::string> args{"serve", "--http", "127.0.0.1:0", "--tls-cert", cert_, "--tls-key", key_};
    args.insert(args.end(), more.begin(), more.end());
    if (!serve_.start(testing_support::tarvik_path(), args)) return false;
    port_ = port_after(serve_.first_line(), "dashboard on https://127.0.0.1:");
    // False when the first line did not name an HTTPS address, so callers can stop with
    // ASSERT_TRUE.
    return port_ > 0;
  }

  // One request over HTTPS, the whole response ("" when none came).
  std::string https(const std::string& method, const std::string& path, const std::string& body = "",
                    const std::string& headers = "") {
    TlsPeer peer(port_, cert_);
    if (!peer.connected() || !peer.send(request_text(port_, method, path, body, headers))) return "";
    // A response counts once the server has ended the connection; one that is cut off by the time
    // limit is dropped as a whole and not returned in part.
    return peer.read_to_end(10000) ? peer.received() : "";
  }

  // For command lines that serve should turn down: it waits for the process to exit, and the time
  // limit covers a serve that starts after all and would run on.
  testing_support::ProgramRun serve_refusal(std::vector<std::string> args) {
    ProgramOptions options;
    options.args = {"serve"};
    options.args.insert(options.args.end(), args.begin(), args.end());
    options.time_limit_s = 30;
    return testing_support::run_program(testing_support::tarvik_path(), "", options);
  }

  std::string folder_, cert_, key_, token_file_;
  testing_support::SimProcess serve_;
  int port_ = -1;
};

TEST_F(ServeAccessTest, TheApiAnswersOverHttpsWithTheTokenAndItsCookieIsHttpsOnly) {
  ASSERT_TRUE(start_https({"--token-file", token_file_}));
  const std::string info = https("GET", "/api/info", "", kBearer);
  EXPECT_EQ(status_of(info), 200) << info;
  EXPECT_NE(info.find("\"name\":\"NXT\""), std::string::npos);
  EXPECT_EQ(status_of(https("GET", "/api/info")), 401);

  // A file larger than a TLS record goes up and comes back whole.
  std::string bytes;
  // The running multiples of 7919 ("0", "7919", "15838") make a lost, repeated or swapped piece
  // show up in the comparison. A TLS record holds at most 16384 bytes of data, so 40000 bytes need
  // at least three.
  for (int i = 0; bytes.size() < 40000; ++i) bytes += std::to_string(i * 7919) + (i % 13 == 0 ? "\n" : ",");
  ASSERT_EQ(status_of(https("POST", "/api/files/Big.txt", bytes, kBearer)), 200);
  const std::string download = https("GET", "/api/files/Big.txt", "", kBearer);
  ASSERT_EQ(status_of(download), 200);
  // The head ends at the first empty line; the 4 skips its "\r\n\r\n" so that the body alone is
  // compared.
  EXPECT_EQ(download.substr(download.find("\r\n\r\n") + 4), bytes);

  // Opening the page with the token in its address is what sets the cookie; Secure at its end
  // keeps browsers from sending it over plain HTTP.
  const std::string page = https("GET", "/?token=" + kToken);
  EXPECT_NE(page.find("Set-Cookie: tarvik_token=" + kToken + "; HttpOnly; SameSite=Strict; Path=/; Secure\r\n"),
            std::string::npos)
      << page.substr(0, 400);
}

TEST_F(ServeAccessTest, PlainHttpAndStalledHandshakesOnTheHttpsPortHoldUpNoOne) {
  ASSERT_TRUE(start_https());
  // One peer connects and says nothing; one stops inside its first record.
  HttpPeer silent(port_);
  HttpPeer halfway(port_);
  ASSERT_TRUE(silent.connected() && halfway.connected());
  // The record header announces 0x00c8 = 200 bytes, and the ClientHello inside it 0x0000c4 = 196
  // after its own 4-byte header, but six of the 200 are sent, so the server has to go on waiting.
  // The length 11 is given because the text contains zero bytes, at which a plain C string would
  // end.
  ASSERT_TRUE(halfway.send(std::string("\x16\x03\x01\x00\xc8\x01\x00\x00\xc4\x03\x03", 11)));
  // Plain HTTP gets no answer: the connection is closed.
  HttpPeer plain(port_);
  ASSERT_TRUE(plain.send(request_text(port_, "GET", "/api/info")));
  // True means the server closed the connection, so an empty answer here is not just a slow one.
  EXPECT_TRUE(plain.read_to_end(10000));
  EXPECT_EQ(plain.received().find("HTTP/1.1"), std::string::npos) << plain.received();

  for (int i = 0; i < 3; ++i) EXPECT_EQ(status_of(https("GET", "/api/info")), 200) << "request " << i;
  // Served while both were still waiting to be dropped...
  for (int fd : {silent.fd(), halfway.fd()}) {
    // With a timeout of 0, poll reports the state at this moment. A closed connection would count
    // as readable, so 0 means that this peer is still open and has been sent nothing.
    pollfd p{fd, POLLIN, 0};
    EXPECT_EQ(::poll(&p, 1, 0), 0) << "a stalled handshake was dropped before the others were served";
  }
  // ...which they are, as a request head that does not come.
  EXPECT_TRUE(silent.read_to_end(15000));
  // Both waits allow more time than the requests above, since the server lets its own limit run
  // out before it drops a peer.
  EXPECT_TRUE(halfway.read_to_end(15000));
}

TEST_F(ServeAccessTest, AnEventStreamOverHttpsCarriesTheReadingsAsTheyChange) {
  ASSERT_TRUE(start_https());
  TlsPeer stream(port_, cert_);
  ASSERT_TRUE(stream.connected());
  ASSERT_TRUE(stream.send(request_text(port_, "GET", "/api/events")));
  // Waits for the first event, so that the change made below happens while the stream is already
  // running.
  ASSERT_TRUE(stream.read_until("\"t_ms\"", 10000)) << stream.received();
  EXPECT_EQ(stream.received().rfind("HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\n", 0), 0u);
  // Marks the end of what has come so far. The search below starts there, so that text from the
  // first event cannot satisfy it.
  const std::size_t first = stream.received().size();
  // Goes over a connection of its own, so the stream has to pick up a change that another client
  // made.
  ASSERT_EQ(status_of(https("POST", "/api/sensors/1", R"({"kind":"touch"})", "Content-Type: application/json\r\n")),
            200);
  EXPECT_TRUE(stream.read_until(R"("kinds":{"1":"touch"})", 10000, first)) << stream.received().substr(first);
}

TEST_F(ServeAccessTest, CertificatesAndKeysThatWillNotDoEndServeBeforeItStarts) {
  // A second, valid pair: its key is sound in itself and fails just because it does not belong to
  // server.crt.
  ASSERT_TRUE(make_certificate(folder_, "other"));
  const std::string open_key = folder_ + "/open.key";
  // A copy of the matching key with mode 644, so the file mode is the one thing left to refuse.
  ASSERT_EQ(std::system(("cp '" + key_ + "' '" + open_key + "' && chmod 644 '" + open_key + "'").c_str()), 0);
  struct Case {
    const char* what;
    std::vector<std::string> args;
    // A part of the expected message on standard error; the rest of the wording is left free.
    std::string says;
  };
  const std::string http = "--http=127.0.0.1:0";
  const std::vector<Case> cases{
      {"a key others may read", {http, "--tls-cert", cert_, "--tls-key", open_key}, "others may read or change it"},
      {"another certificate's key", {http, "--tls-cert", cert_, "--tls-key", folder_ + "/other.key"},
       "not the key of the certificate in " + cert_},
      {"a key for the certificate", {http, "--tls-cert", key_, "--tls-key", key_}, "not a certificate in PEM form"},
      {"a certificate for the key", {http, "--tls-cert", cert_, "--tls-key", token_file_}, "not a private key"},
      {"no certificate file", {http, "--tls-cert", folder_ + "/none.crt", "--tls-key", key_}, "none.crt: no such file"},
      {"a certificate without its key", {http, "--tls-cert", cert_}, "together"},
      {"HTTPS without --http", {"--listen=127.0.0.1:0", "--tls-cert", cert_, "--tls-key", key_}, "give it"},
  };
  for (const Case& c : cases) {
    const auto run = serve_refusal(c.args);
    EXPECT_EQ(run.exit_code, 2) << c.what << ": " << run.err;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << c.what << ": " << run.err;
    // Empty standard output shows that serve ended before it announced an address.
    EXPECT_EQ(run.out, "") << c.what;
  }
}

// A bind to every address: serve makes a token and prints it, and no
// request and no framing connection gets in without it.
TEST_F(ServeAccessTest, EveryAddressAsksEveryClientForTheTokenServePrints) {
  // No token file is given, so the token has to be one that serve makes up itself.
  ASSERT_TRUE(serve_.start(testing_support::tarvik_path(), {"serve", "--listen", "0.0.0.0:0", "--http", "0.0.0.0:0"}));
  ASSERT_TRUE(serve_.wait_for_lines(2, 10000)) << serve_.output();
  // The first line is put in front with a line end, so that the search for "\ntoken " matches at
  // the start of a line and not inside the dashboard address.
  const std::string out = serve_.first_line() + "\n" + serve_.output();
  const std::size_t at = out.find("\ntoken ");
  ASSERT_NE(at, std::string::npos) << out;
  // The 7 skips "\ntoken ", and the token is the 32 characters after it.
  const std::string token = out.substr(at + 7, 32);
  EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos) << token;
  // The line end right after the token also proves its length: a longer token cut to 32 characters
  // would not match here.
  EXPECT_NE(out.find("/?token=" + token + "\n"), std::string::npos) << out;
  const int listen_port = port_after(out, "on 0.0.0.0:");
  const int http_port = port_after(out, "http://0.0.0.0:");
  ASSERT_GT(listen_port, 0);
  ASSERT_GT(http_port, 0);

  // Connecting through a non-loopback address, where the machine has one, shows that the bind
  // reaches beyond loopback and that such clients are asked for the token.
  const std::string address = outside_address();
  auto http = [&](const std::string& path, const std::string& headers) {
    HttpPeer peer(http_port, 0, address.c_str());
    if (!peer.connected() || !peer.send(request_text(http_port, "GET", path, "", headers))) return std::string();
    // A refused event stream ends and yields its 401. One that was let in would stay open until
    // the limit and come back as "".
    return peer.read_to_end(10000) ? peer.received() : "";
  };
  struct Case {
    const char* what;
    std::string path, headers;
    int status;
  };
  // The wrong token has the length and alphabet of a real one, so it can be told apart by its
  // value alone.
  const std::vector<Case> cases{
      {"no token", "/api/info", "", 401},
      {"a wrong token", "/api/info", "Authorization: Bearer " + std::string(32, 'e') + "\r\n", 401},
      {"the page without its token", "/", "", 401},
      {"an event stream without the token", "/api/events", "", 401},
      {"the token", "/api/info", "Authorization: Bearer " + token + "\r\n", 200},
  };
  for (const Case& c : cases) EXPECT_EQ(status_of(http(c.path, c.headers)), c.status) << c.what << " via " << address;

  // A framing client that sends a telegram without the token line gets no
  // reply, only the end of the connection; tarvik with the token gets in.
  HttpPeer raw(listen_port, 0, address.c_str());
  // The length bytes 0x03 0x00 announce the three bytes that follow, so the frame is complete and
  // the missing token is the reason for the silence. The 5 keeps the zero bytes in the string.
  ASSERT_TRUE(raw.send(std::string("\x03\x00\x00\x06\x01", 5)));
  EXPECT_TRUE(raw.read_to_end(10000));
  EXPECT_EQ(raw.received(), "");
  ProgramOptions options;
  options.args = {"list"};
  options.env = {{"TARVIK_BRICKS", "tcp:" + address + ":" + std::to_string(listen_port)}};
  options.time_limit_s = 30;
  // The same options are used again below with the token added, so the token alone accounts for
  // the different outcome.
  EXPECT_NE(testing_support::run_program(testing_support::tarvik_path(), "", options).exit_code, 0);
  options.env["TARVIK_TOKEN"] = token;
  const auto listed = testing_support::run_program(testing_support::tarvik_path(), "", options);
  EXPECT_EQ(listed.exit_code, 0) << listed.err;
  // A file name from the simulated brick shows that the telegrams went through, not just that the
  // connection was accepted.
  EXPECT_NE(listed.out.find("Demo.rxe"), std::string::npos) << listed.out;
}

}  // namespace
