#include "client/curl_request.h"

#include <fmt/core.h>

#include "base/mail_domain.h"
#include "base/server_host.h"
#include "base/text.h"
#include "client/reply_text.h"
#include "client/request_checks.h"
#include "client/url_host.h"
#include "platform/child_process.h"
#include "platform/io_error.h"
#include "platform/process_io.h"

namespace zuvek::client {
namespace {

constexpr std::string_view kStatusMarker = "\n__HTTP_CODE__:";
// What the write-out adds after the body: the marker and curl's three-digit status.
constexpr std::size_t kStatusTailBytes = kStatusMarker.size() + 3;

void append_line(SecretString& text, std::string_view option, std::string_view escaped_value) {
  text += option;
  text += " = \"";
  text += escaped_value;
  text += "\"\n";
}

}  // namespace

Reach curl_reach(const Result<HttpReply>& result) {
  if (result) return Reach::answered;
  const CurlFailure* failure = result.error().curl();
  const bool unconnected = failure && failure->code && (*failure->code == 6 || *failure->code == 7);
  return unconnected ? Reach::unconnected : Reach::unanswered;
}

std::string curl_url(const platform::SocketAddress& server, std::string_view host, std::string_view path) {
  if (platform::parse_ip(host) || is_loopback_host(host))
    return fmt::format("https://{}{}", platform::format_socket_address(server), path);
  if (server.port == 443 || server.port == 8080 || server.port == 19080) return fmt::format("https://{}{}", host, path);
  return fmt::format("https://{}:{}{}", host, server.port, path);
}

std::string curl_max_time(std::uint64_t time_limit_ms) {
  // 0 would mean no limit at all to curl.
  const std::uint64_t ms = time_limit_ms == 0 ? 1 : time_limit_ms;
  return fmt::format("{}.{:03}", ms / 1000, ms % 1000);
}

std::vector<std::string> curl_arguments(std::string_view url, std::string_view method, std::uint64_t time_limit_ms) {
  // -q first: a user's .curlrc must not turn off certificate checks or echo the headers.
  std::vector<std::string> words = {"-q", "-sS"};
  if (auto host = host_of_url(url); host && is_loopback_host(*host)) {
    words.push_back("--noproxy");
    words.push_back("*");
  }
  for (const char* word : {"--proto", "=https", "--tlsv1.2", "--max-time"}) words.push_back(word);
  words.push_back(curl_max_time(time_limit_ms));
  words.push_back("-X");
  words.push_back(std::string(method));
  words.push_back("-w");
  words.push_back("\n__HTTP_CODE__:%{http_code}");
  words.push_back("--config");
  words.push_back("-");
  return words;
}

SecretString curl_config_escape(std::string_view text) {
  SecretString out;
  out.reserve(text.size() + text.size() / 8 + 2);
  for (char c : text) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '"': out += "\\\""; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      default: out += c;
    }
  }
  return out;
}

SecretString curl_config(std::string_view url, std::optional<std::string_view> credential,
                         std::optional<std::string_view> body) {
  SecretString text;
  append_line(text, "url", curl_config_escape(url).view());
  if (credential) {
    SecretString cleaned;
    for (char c : *credential) {
      if (c != '\r' && c != '\n' && c != '"' && c != '\\') cleaned += c;
    }
    SecretString header("Authorization: ");
    header += authorization_value(cleaned.view()).view();
    append_line(text, "header", header.view());
  }
  if (body) {
    append_line(text, "header", "Content-Type: application/json");
    append_line(text, "data-binary", curl_config_escape(*body).view());
  }
  return text;
}

Result<HttpReply> read_curl_output(std::string_view output) {
  const SecretString decoded = utf8_lossy_secret(output);
  const std::string_view text = decoded.view();
  const std::size_t marker = text.rfind(kStatusMarker);
  if (marker == std::string_view::npos) return Error("missing status marker");
  ZUVEK_TRY(std::uint64_t status, parse_unsigned(trim_whitespace(text.substr(marker + kStatusMarker.size())), 65535));
  std::string_view body = text.substr(0, marker);
  if (body.ends_with('\r')) body.remove_suffix(1);
  return HttpReply(static_cast<std::uint16_t>(status), body);
}

Result<platform::ChildProcess> start_curl(std::vector<std::string> arguments) {
  const auto program = platform::find_program_on_path("curl");
  if (!program) return platform::io_error(platform::kNotFound, "program not found");
  platform::SpawnRequest request;
  request.program = *program;
  request.arguments = std::move(arguments);
  request.arguments.insert(request.arguments.begin(), "curl");
  request.input = platform::ChildStdio::pipe;
  request.output = platform::ChildStdio::pipe;
  request.error = platform::ChildStdio::pipe;
  return platform::ChildProcess::spawn(request);
}

Result<HttpReply> https_via_curl(const platform::SocketAddress& server, std::string_view method,
                                 std::string_view path, std::optional<std::string_view> credential,
                                 std::optional<std::string_view> body, std::uint64_t time_limit_ms,
                                 std::size_t max_reply_bytes) {
  ZUVEK_CHECK(check_request_fields(method, path, credential));
  const std::string host = get_server_host().value_or(std::string(kDefaultMailHost));
  ZUVEK_CHECK(check_request_host(host));
  const std::string url = curl_url(server, host, path);
  ZUVEK_TRY(platform::ChildProcess curl, start_curl(curl_arguments(url, method, time_limit_ms)));

  platform::ChildOutputLimits limits;
  limits.max_output = max_reply_bytes + kStatusTailBytes;
  Result<platform::ChildOutput> output = [&] {
    const SecretString config = curl_config(url, credential, body);
    return platform::exchange_with_child(curl, config.view(), limits);
  }();
  if (!output || output->end != platform::ChildOutputEnd::closed) curl.kill();
  ZUVEK_TRY(platform::ExitStatus status, curl.wait());
  if (!output) return std::move(output).error();
  if (output->end == platform::ChildOutputEnd::output_too_big) return Error("http response exceeded maximum allowed size");
  if (!status.success()) {
    const std::string error_text = utf8_lossy(output->error);
    return Error(CurlFailure{status.code, std::string(trim_whitespace(error_text))});
  }
  return read_curl_output(output->output.view());
}

}  // namespace zuvek::client
