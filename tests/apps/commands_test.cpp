// Every command of every kind in the registry, as its catalogue describes it, with hostile
// values in each field: nothing breaks, everything sent still encodes, no text grows past
// the command's limits, and the kept state still loads.
#include <gtest/gtest.h>

#include "apps/fakes.h"
#include "apps/registry.h"
#include "apps/session.h"
#include "util/utf8.h"

namespace fz::apps {
namespace {
using namespace test;

Json goodValue(const Field& field) {
  if (field.Type == "int" || field.Type == "num") return field.Lo;
  if (field.Type == "str") return "text";
  if (field.Type == "strs") return Json{"one", "two", "three"};
  if (field.Type == "bool") return true;
  if (field.Type == "points") return Json::parse("[[0.1,0.2],[0.3,0.4]]");
  return Json::array();  // tiles, ops
}

std::vector<Json> hostileValues() {
  std::string emoji;
  for (int i = 0; i < 10000; ++i)
    emoji += "😀";
  Json deep = 1;
  for (int i = 0; i < 30; ++i)
    deep = Json::array({deep});
  Json manyTexts = Json::array();
  for (int i = 0; i < 10000; ++i)
    manyTexts.push_back("x" + std::to_string(i));
  return {nullptr,
          true,
          -1,
          0.5,
          1e300,
          -1e300,
          Json(18446744073709551615ULL),
          Json(INT64_MIN),
          "1",
          std::string(10000, 'a'),
          emoji,
          "<img src=x onerror=alert(1)>",
          std::string("\x01\x07\x1b[2J", 6),
          deep,
          manyTexts,
          Json::object({{"a", 1}}),
          Json::array({nullptr, 1e300, "x"})};
}

// Texts a kind writes itself beyond its commands' limits: the event line of Tiles names
// players and every word of a play, and its refusals are whole sentences.
size_t ownTextLimit(const std::string& kind) {
  return kind == "tiles" ? 400 : 0;
}

// The longest text a command of this kind may leave in what it sends.
size_t textLimit(const std::vector<Command>& commands) {
  size_t limit = 30;  // a guest's name
  if (!commands.empty()) limit = std::max(limit, ownTextLimit(commands[0].Kind));
  for (const Command& command : commands)
    for (const Field& field : command.Fields)
      limit = std::max(limit, field.Max);
  return limit;
}

void expectTextsWithin(const Json& value, size_t limit, const std::string& where) {
  std::vector<const Json*> stack{&value};
  while (!stack.empty()) {
    const Json* node = stack.back();
    stack.pop_back();
    if (node->is_string()) {
      EXPECT_LE(utf8Length(node->get_ref<const std::string&>()), limit) << where;
    }
    if (node->is_structured())
      for (const Json& child : *node)
        stack.push_back(&child);
  }
}

class EveryCommand : public ::testing::TestWithParam<Command> {};

TEST_P(EveryCommand, TakesHostileFieldsCalmly) {
  const Command& command = GetParam();
  const Kind* kind = findKind(command.Kind);
  ASSERT_NE(kind, nullptr);
  std::vector<Command> ofKind;
  for (const Command& c : commands())
    if (c.Kind == command.Kind) ofKind.push_back(c);
  size_t limit = textLimit(ofKind);

  FakeChat chat;
  FakeClock clock;
  auto shelf = std::make_shared<FakeShelf>();
  chat.setViewers({{1, "Ann"}, {2, ""}, {3, std::string(30, 'z')}});
  Env env{nullptr, shelf, nullptr, nullptr, clock.fn()};
  auto session = Start(*kind, 1, "Ann", env, chat.send(), chat.viewers());

  Json base{{"type", "app"}, {"id", 1}, {"kind", command.Word}};
  for (const Field& field : command.Fields)
    base[field.Name] = goodValue(field);
  std::vector<Json> messages{base};
  for (const Field& field : command.Fields) {
    for (const Json& hostile : hostileValues()) {
      Json message = base;
      message[field.Name] = hostile;
      messages.push_back(message);
      Json without = base;
      without.erase(field.Name);
      messages.push_back(without);
    }
  }
  for (const Json& hostile : hostileValues()) {
    Json message = base;
    message["kind"] = hostile;
    messages.push_back(message);
  }
  for (const Json& message : messages) {
    for (const Viewer& viewer : chat.viewers()()) {
      session->Message(viewer, Msg(message));
      // Commands that need something first (a question before a vote) get it too.
      for (const Command& other : ofKind) {
        Json first{{"kind", other.Word}};
        for (const Field& field : other.Fields)
          first[field.Name] = goodValue(field);
        session->Message(viewer, Msg(first));
      }
    }
    clock.advance(std::chrono::seconds(7));
    session->Tick();
  }
  for (const Sent& sent : chat.sent()) {
    EXPECT_NO_THROW((void)sent.message.dump()) << command.Word;
    expectTextsWithin(sent.message, limit, command.Kind + "." + command.Word);
  }
  for (const Viewer& viewer : chat.viewers()()) {
    Json info = session->Info(viewer);
    EXPECT_NO_THROW((void)info.dump());
    expectTextsWithin(info["view"], limit, command.Kind + " view");
  }
  session->Stop();
  auto again = Start(*kind, 2, "", env, chat.send(), chat.viewers());
  EXPECT_NO_THROW((void)again->Info({1, "Ann"}).dump());
  again->Stop();
}

INSTANTIATE_TEST_SUITE_P(Catalogue, EveryCommand, ::testing::ValuesIn(commands()),
                         [](const auto& info) { return info.param.Kind + "_" + info.param.Word; });

TEST(Catalogue, EveryKindInTheRegistryDescribesItsCommands) {
  for (const Kind& kind : kinds())
    EXPECT_TRUE(kind.Commands) << kind.Name;
}

}  // namespace
}  // namespace fz::apps
