#include "json/members.h"

#include <gtest/gtest.h>

namespace zuvek::json {
namespace {

// Each optional form, once with a value and once without: the stored records depend on which
// members are left out and which are written as null.
TEST(Members, OptionalFormsLeaveOutOrWriteNull) {
  struct Case {
    const char* name;
    void (*write)(Writer&);
    const char* expected;
  };
  const Case cases[] = {
      {"text present", [](Writer& w) { write_optional_text(w, "k", std::string("v")); }, R"({"k":"v"})"},
      {"text absent", [](Writer& w) { write_optional_text(w, "k", std::nullopt); }, "{}"},
      {"u64 present", [](Writer& w) { write_optional_u64(w, "k", 7u); }, R"({"k":7})"},
      {"u64 absent", [](Writer& w) { write_optional_u64(w, "k", std::nullopt); }, "{}"},
      {"flag false", [](Writer& w) { write_optional_flag(w, "k", false); }, R"({"k":false})"},
      {"flag absent", [](Writer& w) { write_optional_flag(w, "k", std::nullopt); }, "{}"},
      {"nullable text", [](Writer& w) { write_nullable_text(w, "k", std::nullopt); }, R"({"k":null})"},
      {"nullable u64", [](Writer& w) { write_nullable_u64(w, "k", 0u); }, R"({"k":0})"},
      {"nullable list absent", [](Writer& w) { write_nullable_text_list(w, "k", std::nullopt); }, R"({"k":null})"},
      {"nullable list empty",
       [](Writer& w) { write_nullable_text_list(w, "k", std::vector<std::string>{}); }, R"({"k":[]})"},
      {"nullable list", [](Writer& w) { write_nullable_text_list(w, "k", std::vector<std::string>{"a", "b"}); },
       R"({"k":["a","b"]})"},
  };
  for (const Case& c : cases) {
    Writer w;
    w.begin_object();
    c.write(w);
    w.end_object();
    EXPECT_EQ(w.take(), c.expected) << c.name;
  }
}

}  // namespace
}  // namespace zuvek::json
