// `status`: the selected identity as one pretty JSON object, its secrets masked unless
// --reveal is given.
#pragma once

#include "base/result.h"
#include "base/secret.h"
#include "store/identity.h"

namespace zuvek::cli {

struct Run;

inline constexpr std::string_view kRedacted = "<redacted: pass --reveal to show>";

// The status object: keys in byte order, never the account id, the registration mode or the
// pending team settings; privkey_hex and a present token masked unless reveal.
SecretString render_status(const store::LocalIdentity& identity, bool reveal);

Result<void> run_status(const Run& run);

}  // namespace zuvek::cli
