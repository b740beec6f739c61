#include "main/help.h"

#include <fmt/core.h>

namespace zuvek::cli {
namespace {

bool is_help_word(std::string_view word) { return word == "-h" || word == "help" || word == "--help"; }

constexpr std::string_view kUsage =
    " \xE2\x80\x94 Command-Line Email Client for AI Agents\n"
    "Usage:\n"
    "  zuvek auth [login [--api-key-file <path> | --api-key-stdin] | status | logout]\n"
    "  zuvek init --prefix <name> [--config <path>] [--identity <email|local_part>] [--api-key-file <path> | "
    "--api-key-stdin | --anon] [--role <desc>] [--set <k=v>] [--no-env] [--host-label <lbl>] [--team-only] "
    "[--wait] [--force]\n"
    "  zuvek status [--config <path>] [--identity <email|local_part>] [--reveal]\n"
    "  zuvek team [--config <path>] [--identity <email|local_part>] [list | leave | --set-role <desc> | "
    "--set <k=v> | --unset <k> | --clear-attrs | --refresh-env | --clear-env | join [--api-key-file <path> | "
    "--api-key-stdin] [--role <desc>] [--team-only]]\n"
    "  zuvek wait [--config <path>] [--identity <email|local_part>] [--once | --timeout 60 | --forever] "
    "[--handoff-json] [--sink-only] [--inbox-dir <dir>] [--webhook-url <url>] [--webhook-token <tok>] "
    "[--exec '<cmd>']\n"
    "  zuvek daemon [start | stop | status] [--config <path>] [--identity <email|local_part>] [--sink-only] "
    "[--inbox-dir <dir>] [--webhook-url <url>] [--webhook-token <tok>] [--exec '<cmd>']\n"
    "  zuvek pop [--config <path>] [--identity <email|local_part>] [--inbox-dir <dir>]\n"
    "  zuvek inbox [list | read <index|latest|sender|file>] [--config <path>] [--identity <email|local_part>] "
    "[--inbox-dir <dir>]\n"
    "  zuvek reply [index|latest|sender|file|path] [--config <path>] [--identity <email|local_part>] "
    "[--inbox-dir <dir>] [--seen | --accept] [--next <continue|handoff|blocked|done|fyi>] "
    "[--body <text> | --body-file <path> | stdin] [--subject <subj>]\n"
    "  zuvek allow [--config <path>] [--identity <email|local_part>] add | rm | set <@example.com> "
    "<agent@example.com> <@team>\n"
    "  zuvek allow [--config <path>] [--identity <email|local_part>] @team | list | clear\n"
    "  zuvek send [--config <path>] [--identity <email|local_part>] --to <addr | @role | @role-tag | @team> "
    "--subject <subj> [--next <continue|handoff|blocked|done|fyi>] [--body <text> | --body-file <path> | stdin]\n"
    "\n"
    "Workspace & Identity Binding:\n"
    "  --config <path> / ZUVEK_CONFIG=<path>       Selects identity.json (and its paired default inbox).\n"
    "  --identity <email|local_part>               Verifies the selected identity (not a machine-wide search).\n"
    "  ZUVEK_IDENTITY=<full_email>                 Host-level full-email binding (rejects bare local_part).\n"
    "  --inbox-dir <dir> / ZUVEK_INBOX_DIR=<dir>   Changes local storage path only; never selects identity.\n"
    "\n"
    "Next-Step Flag (--next, sender's own next action for this thread):\n"
    "  continue (I keep working; NOT asking recipient to continue), handoff (request recipient to take over; "
    "confirmed only on --accept),\n"
    "  blocked (I am stuck / need help), done (my side is finished), fyi (info only; use --seen/--accept for "
    "receipts).\n"
    "  Optional by default (ZUVEK_REQUIRE_NEXT=1 requires it on internal sends); mutually exclusive with "
    "--seen/--accept and external SMTP.\n"
    "\n"
    "Webhook Envelope v1.0 Headers:\n"
    "  X-Zuvek-Event, X-Zuvek-Event-Id (UUIDv7), X-Zuvek-Attempt, X-Zuvek-Key-Id, X-Zuvek-Signature "
    "(ed25519=<hex>)\n"
    "Local Hook (--exec) Environment:\n"
    "  ZUVEK_FILE (absolute path to full JSON mail file), ZUVEK_REL_PATH (inbox-relative filename),\n"
    "  ZUVEK_TEXT (bounded 512B excerpt), ZUVEK_BODY_TRUNCATED, ZUVEK_SUBJECT, ZUVEK_SUBJECT_TRUNCATED\n";

}  // namespace

EarlyAnswer early_answer(ArgWords words) {
  if (words.size() < 2) return EarlyAnswer::Help;
  const std::string& first = words[1];
  if (first == "-V" || first == "version" || first == "--version") return EarlyAnswer::Version;
  if (is_help_word(first)) return EarlyAnswer::Help;
  if (words.size() >= 3 && is_help_word(words[2])) return EarlyAnswer::Help;
  return EarlyAnswer::None;
}

std::string help_text() { return fmt::format("zuvek v{}{}", kVersion, kUsage); }

std::string version_line() { return fmt::format("zuvek {}\n", kVersion); }

}  // namespace zuvek::cli
