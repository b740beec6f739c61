/*
 * Lays out payload fields as one unambiguous byte string per signature version. A Builder writes a
 * versioned header and then appends each field in the order of the calls, so that order is itself
 * the format: moving, adding or dropping a call changes the bytes, and signatures made over the
 * old ones no longer verify. The finished buffer is moved out at the end.
 */
#include "crypto/signed_bytes.h"

#include <string>
#include <utility>

#include "base/text.h"
#include "crypto/digest.h"

namespace zuvek::crypto {
namespace {

class Builder {
 public:
  // Version '2' gives the 16 bytes of the label, then '2', then a zero byte: 18 bytes in front of
  // the first field.
  explicit Builder(char version) {
    append(as_bytes("zuvek-e2ee-sig-v"));
    out_.push_back(static_cast<std::uint8_t>(version));
    out_.push_back(0x00);
  }

  // Lowest byte first whatever the machine: 440 becomes B8 01 and six zero bytes.
  void u64(std::uint64_t n) {
    for (int i = 0; i < 8; ++i) out_.push_back(static_cast<std::uint8_t>(n >> (8 * i)));
  }
  // The length in front keeps neighbouring fields apart: "ab", "c" and "a", "bc" would otherwise
  // give the same bytes.
  void text(std::string_view t) {
    u64(t.size());
    append(as_bytes(t));
  }
  void address(std::string_view t) {
    text(ascii_lowercase(trim_whitespace(t)));
  }
  // An absent field is the single byte 00; a present but empty one is 01 followed by a zero
  // length, so the two differ.
  void optional_address(OptionalText t) {
    presence(t);
    if (t) address(*t);
  }
  void optional_trimmed(OptionalText t) {
    presence(t);
    if (t) text(trim_whitespace(*t));
  }
  // Absent, false and true are three separate values, 0, 1 and 2, so leaving the flag out does not
  // sign the same bytes as false.
  void broadcast(std::optional<bool> b) { out_.push_back(!b ? 0x00 : *b ? 0x02 : 0x01); }

  // The blocks every version opens with.
  void base(std::string_view from, std::string_view to, std::string_view subject, std::string_view body,
            std::uint64_t timestamp) {
    address(from);
    address(to);
    text(subject);
    text(body);
    u64(timestamp);
  }
  void v3_fields(OptionalText cc_to, OptionalText message_id, OptionalText in_reply_to, OptionalText receipt) {
    optional_address(cc_to);
    optional_trimmed(message_id);
    optional_trimmed(in_reply_to);
    optional_trimmed(receipt);
  }

  // Empties the builder, so it has to be the last call.
  SecretBytes take() { return std::move(out_); }

 private:
  void presence(OptionalText t) { out_.push_back(t ? 0x01 : 0x00); }
  void append(std::span<const std::uint8_t> bytes) { out_.append(bytes); }
  SecretBytes out_;
};

}  // namespace

SecretBytes signed_bytes_v1(std::string_view from, std::string_view to, std::string_view subject,
                            std::string_view text, std::uint64_t timestamp) {
  Builder b('1');
  b.base(from, to, subject, text, timestamp);
  return b.take();
}

SecretBytes signed_bytes_v2(std::string_view from, std::string_view to, std::string_view subject,
                            std::string_view text, std::uint64_t timestamp, std::string_view cc_to) {
  Builder b('2');
  b.base(from, to, subject, text, timestamp);
  b.address(cc_to);
  return b.take();
}

SecretBytes signed_bytes_v3(std::string_view from, std::string_view to, std::string_view subject,
                            std::string_view text, std::uint64_t timestamp, OptionalText cc_to,
                            OptionalText message_id, OptionalText in_reply_to, OptionalText receipt) {
  Builder b('3');
  b.base(from, to, subject, text, timestamp);
  b.v3_fields(cc_to, message_id, in_reply_to, receipt);
  return b.take();
}

// Repeats the v3 fields and adds next and broadcast. The version byte in the header differs, so a
// v3 signature does not fit these bytes even where the shared fields are equal.
SecretBytes signed_bytes_v4(std::string_view from, std::string_view to, std::string_view subject,
                            std::string_view text, std::uint64_t timestamp, OptionalText cc_to,
                            OptionalText message_id, OptionalText in_reply_to, OptionalText receipt,
                            OptionalText next, std::optional<bool> broadcast) {
  Builder b('4');
  b.base(from, to, subject, text, timestamp);
  b.v3_fields(cc_to, message_id, in_reply_to, receipt);
  b.optional_trimmed(next);
  b.broadcast(broadcast);
  return b.take();
}

}  // namespace zuvek::crypto
