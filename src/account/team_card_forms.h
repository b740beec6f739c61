// The two JSON forms of a team card patch: the compact typed text (update bodies, the pending
// card) with members in declaration order, and the value on which the join body is built.
#pragma once

#include <string>

#include "json/value.h"
#include "store/team_card_patch.h"

namespace zuvek::account {

using store::TeamCardPatch;

// Only the present fields, compactly, in declaration order; "{}" when none is present.
std::string serialize_team_card_patch(const TeamCardPatch& patch);

// The same members as an object value (written out, its keys come in ascending order).
json::Value team_card_patch_to_value(const TeamCardPatch& patch);

}  // namespace zuvek::account
