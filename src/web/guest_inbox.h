// What one guest connection may send, and what each message asks for. The reader of every
// connection keeps one `GuestInbox`: it decodes a text message, applies the connection's
// throttles and tells the chat what to do. Pure: time comes in as an argument.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "util/json.h"

namespace fz {

namespace guest {
struct Join {
  std::string name;  // cleaned, never empty
};
struct Say {
  std::string text;  // cleaned, never empty
};
struct AppControl {
  Json message;
};
struct App {
  Json message;
};
struct DocAt {
  std::string token;
  std::string place;
  bool back = false;
};
struct DocPage {
  std::string token;
  int64_t page = 0;
};
struct DocRead {
  std::string token;
  int64_t page = 0;
};
struct DocPages {
  std::string token;
  int64_t pages = 0;
};
struct DocPace {
  std::string token;
  int64_t pace = 0;
};
}  // namespace guest

// Nothing (ignored or throttled), or one thing to do.
using GuestAction =
    std::variant<std::monostate, guest::Join, guest::Say, guest::AppControl, guest::App,
                 guest::DocAt, guest::DocPage, guest::DocRead, guest::DocPages, guest::DocPace>;

class GuestInbox {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;

  static constexpr std::chrono::milliseconds kSayEvery{300};
  static constexpr std::chrono::milliseconds kAppControlEvery{1000};
  static constexpr std::chrono::milliseconds kDocAtEvery{250};
  static constexpr std::chrono::milliseconds kDocPageEvery{250};
  static constexpr std::chrono::milliseconds kDocReadEvery{1000};
  static constexpr std::chrono::milliseconds kDocPagesEvery{1000};
  static constexpr std::chrono::milliseconds kDocPaceEvery{1000};
  static constexpr std::chrono::milliseconds kAppWindow{1000};
  static constexpr int kAppsPerWindow = 60;
  static constexpr size_t kMaxPlaceBytes = 4000;

  // `opened` starts the first window of "app" messages.
  explicit GuestInbox(TimePoint opened);

  // Reads one text message. `named` says whether the connection has a name ("say" needs one).
  GuestAction receive(std::string_view text, bool named, TimePoint now);

 private:
  struct Throttle {
    std::optional<TimePoint> last;
    bool allow(TimePoint now, std::chrono::milliseconds every);
  };

  Throttle say_, appControl_, docAt_, docPage_, docRead_, docPages_, docPace_;
  TimePoint appWindowStart_;
  int appCount_ = 0;
  std::optional<std::pair<std::string, int64_t>> lastRead_;
};

}  // namespace fz
