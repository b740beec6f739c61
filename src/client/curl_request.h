// The HTTPS road: one request made by running the system's curl, which reads the URL, the
// credential and the body from a configuration text on its standard input, so none of them
// appears in its argument list. Blocks until curl has ended.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "base/secret.h"
#include "client/http_reply.h"
#include "client/request_reach.h"
#include "platform/child_process.h"
#include "platform/socket_address.h"

namespace zuvek::client {

// Runs curl once for method and path; curl's --max-time is time_limit_ms (never written as 0).
// Errors: "program not found", CurlFailure for a non-zero exit, "missing status marker", the
// number parser's texts for a bad status, "http response exceeded maximum allowed size" for a
// body over max_reply_bytes.
Result<HttpReply> https_via_curl(const platform::SocketAddress& server, std::string_view method,
                                 std::string_view path, std::optional<std::string_view> credential,
                                 std::optional<std::string_view> body, std::uint64_t time_limit_ms,
                                 std::size_t max_reply_bytes = kMaxReplyBytes);

// How far a request through curl got: unconnected only for curl's exit statuses 6 (the host
// could not be resolved) and 7 (no connection could be made); answered for every reply.
Reach curl_reach(const Result<HttpReply>& result);

// The URL: the server's address for an IP or loopback host, else the host, with the port
// unless it is 443, 8080 or 19080.
std::string curl_url(const platform::SocketAddress& server, std::string_view host, std::string_view path);

// Starts curl found on PATH with these words after the program name and every standard stream
// piped. Errors: "program not found" (NotFound), or the spawn's own.
Result<platform::ChildProcess> start_curl(std::vector<std::string> arguments);

// curl's argument words after the program name.
std::vector<std::string> curl_arguments(std::string_view url, std::string_view method, std::uint64_t time_limit_ms);

// The configuration text: the url line, the credential line, the content type and the body.
SecretString curl_config(std::string_view url, std::optional<std::string_view> credential,
                         std::optional<std::string_view> body);

// Backslash and double quote escaped, tab, line feed and carriage return as \t \n \r (kept in a
// secret buffer, since it may be a body or a credential).
SecretString curl_config_escape(std::string_view text);

// The seconds of a time limit with three decimals ("10.000", "0.250"); at least "0.001".
std::string curl_max_time(std::uint64_t time_limit_ms);

// The reply in curl's standard output: the body, a line feed, "__HTTP_CODE__:" and the status.
Result<HttpReply> read_curl_output(std::string_view output);

}  // namespace zuvek::client
