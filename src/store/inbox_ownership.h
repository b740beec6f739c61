// Whether an inbox directory belongs to the selected identity: the standard "inbox" beside
// an identity.json belongs to that identity, any other directory to the mailbox its
// .inbox-owner marker names; an empty unbound directory may be bound. A check that cannot
// prove ownership refuses with a message and changes nothing.
#pragma once

#include <string>
#include <string_view>

#include "base/result.h"
#include "store/config_source.h"
#include "store/identity_state.h"

namespace zuvek::store {

enum class InboxOwnership { StandardInbox, Bound, Unbound };

// "missing config", "unreadable/corrupted mailbox", "pending/unclaimed mailbox" or "'{address}'".
std::string describe_mailbox_state(const IdentityFileState& state);

// The ownership of inbox for the identity at config_path in state `selected`; reads the
// sibling identity.json of a standard inbox and the marker, writes nothing.
Result<InboxOwnership> check_inbox_ownership(std::string_view inbox, std::string_view config_path, ConfigSource source,
                                             const IdentityFileState& selected);

// Binds an Unbound inbox to the Ready identity `selected` and checks that the marker that
// governs afterwards names it (another binder may have won the race).
Result<void> publish_inbox_owner(std::string_view inbox, std::string_view config_path,
                                 const IdentityFileState& selected);

// check_inbox_ownership, then publish_inbox_owner when the directory is Unbound and the
// identity Ready; nothing is written otherwise.
Result<void> bind_inbox_owner(std::string_view inbox, std::string_view config_path, ConfigSource source,
                              const IdentityFileState& selected);

}  // namespace zuvek::store
