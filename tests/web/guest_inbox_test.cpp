// What a guest may send and how often.
#include <gtest/gtest.h>

#include "web/guest_inbox.h"
#include "web/guest_text.h"

namespace fz {
namespace {
using namespace std::chrono_literals;

// Every time in these tests is an offset from t0_, the inbox's starting time. accepted<T> tells
// whether receive gave back the alternative T, with the guest counted as named unless a test says
// otherwise.
class InboxTest : public ::testing::Test {
 protected:
  GuestInbox::TimePoint t0_{std::chrono::seconds(50)};
  GuestInbox inbox_{t0_};
  template <typename T>
  bool accepted(const std::string& text, std::chrono::milliseconds at, bool named = true) {
    return std::holds_alternative<T>(inbox_.receive(text, named, t0_ + at));
  }
};

// Lines at 0 ms and 301 ms are taken, and lines at 100 and 300 ms are refused. So more than 300 ms
// must pass since the last taken line, and a refused line does not restart that wait. Blank text
// and a nameless guest are refused even once the wait is over.
TEST_F(InboxTest, ThrottlesChatLines) {
  EXPECT_TRUE(accepted<guest::Say>(R"({"type":"say","text":"one"})", 0ms));
  EXPECT_FALSE(accepted<guest::Say>(R"({"type":"say","text":"two"})", 100ms));
  EXPECT_FALSE(accepted<guest::Say>(R"({"type":"say","text":"three"})", 300ms));
  EXPECT_TRUE(accepted<guest::Say>(R"({"type":"say","text":"four"})", 301ms));
  EXPECT_FALSE(accepted<guest::Say>(R"({"type":"say","text":"   "})", 2000ms));
  EXPECT_FALSE(accepted<guest::Say>(R"({"type":"say","text":"nameless"})", 3000ms, false));
  EXPECT_TRUE(accepted<guest::Say>(R"({"type":"say","text":"named"})", 3000ms));
}

// Sixty app messages fit in one window and the sixty-first is refused. At 1000 ms a message is
// still refused but at 1001 ms a new window opens, so the first window runs from t0_ and not from
// the first message at 500 ms. The new window already holds the 1001 ms message, so 59 more fill
// it.
TEST_F(InboxTest, LetsSixtyAppMessagesThroughPerWindow) {
  std::string app = R"({"type":"app","id":"a1"})";
  for (int i = 0; i < 60; ++i)
    EXPECT_TRUE(accepted<guest::App>(app, 500ms)) << i;
  EXPECT_FALSE(accepted<guest::App>(app, 900ms));
  EXPECT_FALSE(accepted<guest::App>(app, 1000ms));  // not yet more than 1 s
  EXPECT_TRUE(accepted<guest::App>(app, 1001ms));   // a new window
  for (int i = 1; i < 60; ++i)
    EXPECT_TRUE(accepted<guest::App>(app, 1500ms)) << i;
  EXPECT_FALSE(accepted<guest::App>(app, 1600ms));
}

// All cases share one inbox, so throttles carry from one case to the next and their order matters.
// The doc_at at 200 ms is refused after the one at 0 ms, and a repeated doc_read of page 4 is
// refused even at 5000 ms while page 5 is taken.
TEST_F(InboxTest, ChecksDocumentMessages) {
  struct Case {
    std::string text;
    std::chrono::milliseconds at;
    bool accepted;
  };
  std::vector<Case> cases = {
      {R"({"type":"doc_at","token":"t","at":"relative"})", 0ms, false},
      {R"({"type":"doc_at","token":"t","at":"/db/table"})", 0ms, true},
      {R"({"type":"doc_at","token":"t","at":"/db/x"})", 200ms, false},
      {R"({"type":"doc_at","token":"t","at":"","back":true})", 300ms, true},
      {R"({"type":"doc_at","token":"t","at":"/)" + std::string(4000, 'x') + R"("})", 900ms, false},
      {R"({"type":"doc_page","token":"t","page":2.5})", 0ms, false},
      {R"({"type":"doc_page","token":"t","page":"3"})", 0ms, false},
      {R"({"type":"doc_page","token":"t","page":3.0})", 0ms, true},
      {R"({"type":"doc_read","token":"t","page":4})", 0ms, true},
      {R"({"type":"doc_read","token":"t","page":4})", 5000ms, false},
      {R"({"type":"doc_read","token":"t","page":5})", 5000ms, true},
      {R"({"type":"doc_pages","token":"t","pages":12})", 0ms, true},
      {R"({"type":"doc_pace","token":"t","pace":30})", 0ms, true},
      {R"({"type":"doc_pace","token":"t","pace":31})", 999ms, false},
      {R"({"type":"app_open","kind":"poll"})", 0ms, true},
      {R"({"type":"app_close","id":"x"})", 500ms, false},
      {R"({"type":"unknown"})", 0ms, false},
      {R"(["type","say"])", 0ms, false},
      {R"(not json)", 0ms, false},
  };
  for (const auto& c : cases) {
    auto action = inbox_.receive(c.text, true, t0_ + c.at);
    // A refused message comes back as std::monostate, so any other alternative counts as accepted.
    EXPECT_EQ(!std::holds_alternative<std::monostate>(action), c.accepted) << c.text.substr(0, 80);
  }
}

// Joins are sent as an unnamed guest. The name is trimmed, cut to 30 code points and stripped of
// control characters, while the printable rest of an escape sequence stays. A blank or non-string
// name gives no Join.
TEST_F(InboxTest, CleansNames) {
  auto join = [&](const std::string& text) {
    auto action = inbox_.receive(text, false, t0_);
    auto* found = std::get_if<guest::Join>(&action);
    return found ? found->name : std::string("<none>");
  };
  EXPECT_EQ(join(R"({"type":"join","name":"  Sam  "})"), "Sam");
  EXPECT_EQ(join(R"({"type":"join","name":"   "})"), "<none>");
  EXPECT_EQ(join(R"({"type":"join","name":42})"), "<none>");
  EXPECT_EQ(join(R"({"type":"join","name":")" + std::string(40, 'n') + R"("})"),
            std::string(30, 'n'));
  EXPECT_EQ(join(R"({"type":"join","name":"Sam\u0000\u001b[31mRed\u0007"})"), "Sam[31mRed");
  std::string emoji;
  for (int i = 0; i < 40; ++i)
    emoji += "\xF0\x9F\x98\x80";
  EXPECT_EQ(join(R"({"type":"join","name":")" + emoji + R"("})"), emoji.substr(0, 30 * 4));
}

// cutCodePoints counts code points, so a cut at 2 keeps the two-byte é whole. cleanChatText caps
// 10000 four-byte emoji at 500 code points, which is 2000 bytes, and keeps newline and tab while
// dropping other control bytes.
TEST(GuestText, CutsAtCodePointsAndTrimsUnicodeBlanks) {
  EXPECT_EQ(cutCodePoints("h\xC3\xA9llo", 2), "h\xC3\xA9");
  EXPECT_EQ(trimSpace("\xE3\x80\x80 hi\t\n"), "hi");
  std::string many;
  for (int i = 0; i < 10000; ++i)
    many += "\xF0\x9F\x8E\x89";
  EXPECT_EQ(cleanChatText(many).size(), 500u * 4);
  EXPECT_EQ(cleanChatText("line one\nline\ttwo\x01"), "line one\nline\ttwo");
}

}  // namespace
}  // namespace fz
