// The sealed party: unlocking it, starting over beside it, and changing how it is sealed.
#include <ctime>

#include "app/app.h"
#include "store/set_aside.h"

namespace fz {

using namespace std::chrono_literals;

namespace {

// After a wrong passcode the next attempt waits twice as long as this one did: from half a
// second up to half a minute.
constexpr Clock::duration kFirstUnlockWait = 500ms;
constexpr Clock::duration kLongestUnlockWait = 30s;

Clock::duration longerWait(Clock::duration wait) {
  return std::clamp<Clock::duration>(2 * wait, kFirstUnlockWait, kLongestUnlockWait);
}

}  // namespace

std::string App::Unlock(const std::string& passcode) {
  std::optional<Clock::duration> delay = wait([this]() -> std::optional<Clock::duration> {
    if (!locked_) return std::nullopt;
    return unlockWait_;
  });
  if (!delay) return "";
  if (*delay > Clock::duration::zero()) pause(*delay);
  // One attempt opens the file at a time, so that a burst of attempts holds at most one key
  // derivation and stops opening once one of them has succeeded.
  std::lock_guard attempt(unlockMu_);
  if (!wait([this] { return locked_; })) return "";
  OpenedParty attempted = openParty(paths_.party, passcode);
  return wait([this, &attempted]() -> std::string {
    if (!locked_) return "";  // started over meanwhile; the attempt's party just closes
    if (!attempted.party) {
      unlockWait_ = longerWait(unlockWait_);
      return attempted.error;
    }
    unlockWait_ = Clock::duration::zero();
    opened(attempted.party);
    return "";
  });
}

void App::pause(Clock::duration delay) {
  if (sleeper) {
    sleeper->sleep(delay);
    return;
  }
  std::unique_lock lock(tasksMu_);
  endingSignal_.wait_for(lock, delay, [&] { return ending_.load(); });
}

void App::opened(std::shared_ptr<Party> party) {
  cfg_ = loadConfig(party.get());
  number(cfg_.Queue);
  party_ = std::move(party);
  locked_ = false;
  setMenu();
  started();
}

std::string App::StartOver() {
  return wait([this]() -> std::string {
    if (!locked_) return "";
    std::time_t t = std::time(nullptr);
    std::tm local{};
    localtime_r(&t, &local);
    SetAside moved = setAside(paths_.party, local);
    if (!moved.error.empty()) return moved.error;
    log("The locked party is kept as " + moved.path);
    OpenedParty fresh = openParty(paths_.party, "");
    if (!fresh.party) return fresh.error;
    opened(fresh.party);
    return "";
  });
}

std::string App::SetPasscode(const std::string& current, const std::string& next) {
  return wait([&] {
    std::string result = setPasscode(current, next);
    setMenu();
    return result;
  });
}

std::string App::setPasscode(const std::string& current, const std::string& next) {
  if (!party_) return "Nothing is being kept, so there's nothing to seal";
  if (party_->sealed() && !party_->passcodeIs(current)) return "that's not the passcode";
  save();
  return party_->reseal(next);
}

}  // namespace fz
