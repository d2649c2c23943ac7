// Erasing everything the application keeps, and the clean-up that finishes it after quit.
#include <unistd.h>

#include "app/after_erase.h"
#include "app/app.h"
#include "app/erasing.h"
#include "app/shell/shell.h"

namespace fz {

std::string App::EraseAll() {
  std::string result = wait([this]() -> std::string {
    if (locked_) return "The party is sealed: open it first, or start over";
    return eraseAll();
  });
  if (result.empty() && ctx_) ctx_->quit();
  return result;
}

std::string App::eraseAll() {
  erased_ = true;
  player_.Stop();
  for (Item& item : cfg_.Queue)
    item.dl.reset();
  if (host_) host_->Stop();
  host_.reset();
  if (party_) party_->close();
  party_.reset();
  if (credentials) {
    if (std::string err = credentials->forgetAll(); !err.empty())
      log("Couldn't delete the saved passwords: " + err);
  }
  std::string failed = removeAll(erasable(paths_));
  // Said only when it is true: a removal that failed is the answer instead.
  if (failed.empty()) log("Everything Fizzmoot kept is erased.");
  return failed;
}

void App::cleanUpAfterErase() {
  if (!erased_) return;
  CleanUp started = afterErase(::getpid(), relaunch, erasable(paths_));
  if (!started.error.empty()) log("Couldn't finish erasing: " + started.error);
}

}  // namespace fz
