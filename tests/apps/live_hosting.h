// The guest service hosted for a live test, in this process or in a boxed site process as the
// application runs it, and the waits for what guests receive over their sockets.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "apps/registry.h"
#include "site/process/site_opening.h"
#include "site/process/site_records.h"
#include "site/sandbox.h"
#include "store/party.h"
#include "store/party_keeper.h"
#include "store/party_shelf.h"
#include "support/guest_socket.h"
#include "support/temp_dir.h"
#include "web/web.h"

namespace fz::test {

// One hosting session of the guest service, in this process or in a site process.
class Hosting {
 public:
  virtual ~Hosting() = default;
  virtual uint16_t port() const = 0;
};

// What a grab shows, as the host's grabber gives it; none when a test grabs nothing.
using FrameSource = std::function<apps::Movie::Frame()>;

class InProcess : public Hosting {
 public:
  InProcess(std::shared_ptr<Party> party, const std::string& key, FrameSource frame = {}) {
    WebConfig config;
    config.key = key;
    config.httpPort = 0;
    config.guestFolder = "";
    config.isActivityScript = apps::isActivityScript;
    config.shelf = std::make_shared<PartyShelf>(party);
    config.pictureKeeper = std::make_shared<PartyKeeper>(party);
    config.frame = std::move(frame);
    auto started = startWeb(std::move(config));
    EXPECT_TRUE(started.web) << started.error;
    web_ = std::move(started.web);
  }
  ~InProcess() override {
    if (web_) web_->stop();
  }
  uint16_t port() const override { return web_ ? web_->port() : 0; }
  // The service, to feed it the host's state.
  Web& web() { return *web_; }

 private:
  std::unique_ptr<Web> web_;
};

class InSite : public Hosting {
 public:
  InSite(std::shared_ptr<Party> party, const std::string& folder, const std::string& key,
         FrameSource frame = {}) {
    std::string error;
    listener_ = listenForGuests(0, error);
    EXPECT_GE(listener_, 0) << error;
    SiteOpening opening;
    opening.program = "/proc/self/exe";
    char self[4096] = {};
    if (ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1); n > 0)
      opening.program = self;
    opening.listener = listener_;
    opening.tmp = folder;
    opening.key = key;
    opening.hooks.party = std::move(party);
    opening.hooks.isActivityKind = apps::isActivityKind;
    opening.hooks.log = [](const std::string& line) {
      std::fprintf(stderr, "site: %s\n", line.c_str());
    };
    if (frame) {
      opening.hooks.frame = [frame = std::move(frame)] {
        apps::Movie::Frame f = frame();
        return RpcResult{toJson(SiteFrame{f.png, f.picture, f.error}), ""};
      };
    }
    opening.gone = [](std::shared_ptr<SiteProc>, const std::string&) {};
    site_ = openSite(std::move(opening), error);
    EXPECT_TRUE(site_) << error;
  }
  ~InSite() override {
    if (site_) site_->stop();
    if (listener_ >= 0) ::close(listener_);
  }
  uint16_t port() const override { return static_cast<uint16_t>(listeningPort(listener_)); }

 private:
  int listener_ = -1;
  std::shared_ptr<SiteProc> site_;
};

// The next "app" view of session `id` that satisfies `want`, or null.
inline Json viewWhere(GuestSocket& guest, int64_t id,
                      const std::function<bool(const Json&)>& want) {
  for (int i = 0; i < 200; ++i) {
    Json message = guest.nextOf("app");
    if (message.is_null()) return nullptr;
    if (message.value("kind", "") == "view" && message["id"] == id && want(message["view"]))
      return message["view"];
  }
  return nullptr;
}

// The next "apps" message of this op.
inline Json appsWhere(GuestSocket& guest, const std::string& op) {
  for (int i = 0; i < 200; ++i) {
    Json message = guest.nextOf("apps");
    if (message.is_null() || message["op"] == op) return message;
  }
  return nullptr;
}

inline Json systemWhere(GuestSocket& guest, const std::string& text) {
  for (int i = 0; i < 200; ++i) {
    Json message = guest.nextOf("system");
    if (message.is_null() || message["text"] == text) return message;
  }
  return nullptr;
}

// A live test run twice: with the service in this process ("in_process") and in a boxed
// site ("site", skipped without Landlock), each with a party file of its own.
class LiveHostingTest : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    if (GetParam() == "site" && !sandboxing()) GTEST_SKIP() << "no Landlock: no boxed site";
    auto opened = openParty(folder_ / "party.sqlite", "");
    ASSERT_TRUE(opened.party) << opened.error;
    party_ = opened.party;
  }
  std::unique_ptr<Hosting> host(const std::string& key) {
    if (GetParam() == "site") return std::make_unique<InSite>(party_, folder_.path().string(), key);
    return std::make_unique<InProcess>(party_, key);
  }

  TempDir folder_;
  std::shared_ptr<Party> party_;
};

}  // namespace fz::test
