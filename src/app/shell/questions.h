// Questions the shell has put to the page and not yet had answered. The asking thread
// blocks in wait(); the page's answer, or a failure (no page left, the shell stopping),
// releases it.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/shell/shell.h"

namespace fz {

class Questions {
 public:
  // Registers a question and gives its id with the "question" event's data:
  // {id, title, message, buttons, defaultButton, cancelButton}. After close() the
  // question is failed at once.
  int64_t open(const Question& question, Json& data);

  // Blocks until the question is answered or failed; the chosen button, or nothing.
  // Forgets the question.
  std::optional<std::string> wait(int64_t id);

  // Answers an open question; false when there is no such open question or the button
  // is not one of its buttons. Nothing means the page dismissed it.
  bool answer(int64_t id, const std::optional<std::string>& button);

  // Fails every open question (their askers get nothing).
  void failAll();

  // Fails every open question and every later one.
  void close();

  // The data of every open question, oldest first, for a page that just connected.
  std::vector<Json> pending() const;

 private:
  struct Open {
    Json data;
    std::vector<std::string> buttons;
    bool done = false;
    std::optional<std::string> button;
  };

  mutable std::mutex mu_;
  std::condition_variable changed_;
  std::map<int64_t, Open> open_;
  int64_t nextId_ = 1;
  bool closed_ = false;
};

}  // namespace fz
