// The activity host under hostile guests: lines of JSON text read by the chat's own reader
// and handed to the activity host as the chat hands them, from three guests (one unnamed).
// The first byte of each line picks the guest. Whatever is sent must still encode.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "apps/app_host.h"
#include "web/guest_inbox.h"

namespace {

const std::vector<fz::Viewer> kGuests = {{1, "Ann"}, {2, ""}, {3, "Bob"}};

fz::apps::ChatWires countingWires() {
  fz::apps::ChatWires wires;
  wires.sendAll = [](const fz::Json& message) { (void)message.dump(); };
  wires.sendTo = [](int64_t, const fz::Json& message) { (void)message.dump(); };
  wires.say = [](const std::string&) {};
  wires.viewers = [] { return kGuests; };
  return wires;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(bytes), size);
  fz::apps::AppHost host(countingWires(), fz::apps::Env{});
  auto t0 = std::chrono::steady_clock::time_point{};
  fz::GuestInbox inbox(t0);
  auto now = t0;
  while (!input.empty()) {
    size_t end = input.find('\n');
    std::string_view line = input.substr(0, end);
    input = end == std::string_view::npos ? std::string_view() : input.substr(end + 1);
    if (line.empty()) continue;
    const fz::Viewer& guest = kGuests[static_cast<unsigned char>(line[0]) % kGuests.size()];
    now += std::chrono::seconds(2);  // past every throttle
    fz::GuestAction action = inbox.receive(line.substr(1), !guest.name.empty(), now);
    if (auto* control = std::get_if<fz::guest::AppControl>(&action)) {
      host.control(guest, control->message);
    } else if (auto* app = std::get_if<fz::guest::App>(&action)) {
      host.message(guest, app->message);
    } else if (std::holds_alternative<fz::guest::Join>(action)) {
      host.joined(guest);
    }
    (void)host.hello(guest).dump();
  }
  host.closeAll();
  return 0;
}

const std::vector<std::string>& fuzzSeeds() {
  static const std::vector<std::string> seeds = {
      "A{\"type\":\"app_open\",\"name\":\"poll\"}\n"
      "A{\"type\":\"app\",\"id\":1,\"kind\":\"ask\",\"question\":\"Pizza?\",\"options\":[\"yes\","
      "\"no\"]}\n"
      "B{\"type\":\"app\",\"id\":1,\"kind\":\"vote\",\"i\":1}\n"
      "C{\"type\":\"app\",\"id\":1.9,\"kind\":\"vote\",\"i\":0}\n"
      "A{\"type\":\"app\",\"id\":1,\"kind\":\"close\"}\n"
      "B{\"type\":\"app_close\",\"id\":1}\n",
      "A{\"type\":\"app_open\",\"name\":\"poll\"}\nA{\"type\":\"app_open\",\"name\":\"poll\"}\n"
      "C{\"type\":\"join\",\"name\":\"Cy\"}\nB{\"type\":\"app\",\"id\":2,\"kind\":\"vote\",\"i\":"
      "1e300}\n",
      "A{\"type\":\"app\",\"id\":\"1\",\"kind\":[[[[[]]]]]}\n",
  };
  return seeds;
}
