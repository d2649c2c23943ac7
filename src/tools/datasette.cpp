/*
 * Drives one Datasette program per bridge. start spawns a runner thread that launches the Python
 * in the tool's box with piped streams, reads the first marked line to learn it is ready, then
 * waits for the program to end and records why. ask takes one request at a time, waits for ready
 * or the end, and has a detached task write the request line and read the next marked line, so a
 * timeout can kill the program and return at once. mu_ guards the process pointer and the flags,
 * and changed_ wakes whoever waits on them.
 */
#include "tools/datasette.h"

#include <unistd.h>

#include <cerrno>

#include "util/json.h"
#include "util/utf8.h"
#include "web/document.h"

namespace fz {
namespace {

// How long an asker whose read ended waits for the runner to record the program's end, so it
// reports the exit reason rather than a bare "it stopped".
constexpr std::chrono::seconds kEndNoticed{2};

// Waits for one answer of the program in a task of its own, so the asker can give up on it.
struct Pending {
  std::mutex mu;
  std::condition_variable done;
  bool finished = false;
  std::string answer;
  std::string error;
};

}  // namespace

Datasette::Datasette(DatasetteStart start) : start_(std::move(start)) {}

std::shared_ptr<Datasette> Datasette::start(DatasetteStart start) {
  std::shared_ptr<Datasette> bridge(new Datasette(std::move(start)));
  bridge->runner_ = std::thread(&Datasette::run, bridge.get());
  return bridge;
}

Datasette::~Datasette() {
  // Killing first ends the runner's wait and the error reader's loop, so both joins return.
  stop();
  if (runner_.joinable()) runner_.join();
  if (errors_.joinable()) errors_.join();
}

std::string Datasette::requestLine(const DataRequest& request) {
  Json headers = Json::array();
  for (const auto& [name, value] : request.headers)
    headers.push_back(Json::array({name, value}));
  Json line{{"method", request.method},
            {"path", request.path},
            {"query", request.query},
            {"headers", headers}};
  return line.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
}

void Datasette::run() {
  if (!start_.python || !start_.python->ok()) return ended("python isn't in this build");
  if (!start_.folder) return ended(start_.failed.empty() ? "no database" : start_.failed);
  Mounts mounts;
  // The box may read the data folder and, for a linked database, the file the link leads to.
  mounts.readable = {start_.folder->path(), start_.folder->linked()};
  ProcessOptions options;
  options.input = Redirect::pipe;
  options.output = Redirect::pipe;
  options.errors = Redirect::pipe;
  const std::string& script = start_.script.empty() ? kDatasetteScript : start_.script;
  ToolProcess started = start_.python->start(
      mounts, {"HOME=" + start_.folder->path(), "LC_ALL=C.UTF-8"},
      {"-I", "-B", "-c", script, start_.folder->database(), start_.title, start_.base}, options);
  if (!started.process) return ended(started.error);
  Process* process = started.process.get();
  {
    std::lock_guard lock(mu_);
    process_ = std::move(started.process);
    // stop may have run before process_ was set, when it could only mark stopped_: the kill is
    // done here.
    if (stopped_) process_->signal(SIGKILL);
  }
  errors_ = std::thread(&Datasette::logErrors, this);
  std::string first;
  std::string error;
  // Askers wait on ready_; if the first marked line lacks "ready" they wait until the program ends
  // or the ready limit passes.
  if (next(first, error) && first.find("\"ready\"") != std::string::npos) {
    std::lock_guard lock(mu_);
    ready_ = true;
    changed_.notify_all();
  }
  // No limit: the wait ends with the program or with stop's kill, and finish also drops it from
  // the tool's running set.
  error = start_.python->finish(*process, std::nullopt);
  ended(error.empty() ? "it stopped" : error);
}

void Datasette::logErrors() {
  Process* process;
  {
    std::lock_guard lock(mu_);
    process = process_.get();
  }
  std::string line;
  while (process->readLine(Pipe::errors, line)) {
    std::string text = trimSpace(line);
    if (!text.empty() && start_.log) start_.log("Datasette: " + text);
  }
}

void Datasette::ended(std::string error) {
  std::lock_guard lock(mu_);
  gone_ = true;
  if (err_.empty()) err_ = std::move(error);
  changed_.notify_all();
}

bool Datasette::next(std::string& answer, std::string& error) {
  int fd;
  {
    std::lock_guard lock(mu_);
    fd = process_ ? process_->fd(Pipe::output) : -1;
  }
  if (fd < 0) {
    error = "it stopped";
    return false;
  }
  for (;;) {
    // scanned_ marks how far pending_ holds no line end, so each new chunk is searched from there,
    // not from the start.
    size_t end = pending_.find('\n', scanned_);
    while (end == std::string::npos) {
      scanned_ = pending_.size();
      if (pending_.size() > start_.limits.longestLine) {
        // With the default 64 << 20 limit, shifting by 20 gives "the page is over 64 MB".
        error = "the page is over " + std::to_string(start_.limits.longestLine >> 20) + " MB";
        return false;
      }
      ssize_t n;
      do {
        n = ::read(fd, chunk_.data(), chunk_.size());
      } while (n < 0 && errno == EINTR);
      if (n > 0) pending_.append(chunk_.data(), static_cast<size_t>(n));
      if (n <= 0) {
        error = "it stopped";
        return false;
      }
      end = pending_.find('\n', scanned_);
    }
    std::string line = pending_.substr(0, end);
    pending_.erase(0, end + 1);
    scanned_ = 0;
    // Unmarked lines are stray output: logged, then the next line is read.
    if (line.starts_with(kReplyMark)) {
      answer = line.substr(kReplyMark.size());
      return true;
    }
    std::string stray = trimSpace(line);
    if (!stray.empty() && start_.log) start_.log("Datasette said: " + stray);
  }
}

DataAnswer Datasette::ask(const DataRequest& request) {
  // One asker at a time also keeps pending_ and the order of answers to a single reader.
  std::lock_guard one(askMu_);
  Process* process;
  {
    std::unique_lock lock(mu_);
    // gone_ is tested first, so a program that was ready but has ended reports its end reason.
    changed_.wait_for(lock, start_.limits.ready, [this] { return ready_ || gone_; });
    if (gone_) return {0, {}, "", err_};
    if (!ready_) return {0, {}, "", "it didn't start in time"};
    process = process_.get();
  }
  auto pending = std::make_shared<Pending>();
  std::string line = requestLine(request);
  // The task keeps the bridge alive; it ends when the answer comes or the program is stopped.
  std::thread([self = shared_from_this(), pending, process, line = std::move(line)]() mutable {
    std::string answer;
    std::string error;
    if (!process->writeInput(line)) {
      error = "it stopped";
    } else {
      self->next(answer, error);
    }
    // Let go of the bridge before the asker hears: whoever drops it last after that ends it.
    self.reset();
    std::lock_guard lock(pending->mu);
    pending->answer = std::move(answer);
    pending->error = std::move(error);
    pending->finished = true;
    pending->done.notify_all();
  }).detach();
  std::unique_lock wait(pending->mu);
  // On timeout the kill ends the task's blocked read; the asker returns without waiting, and the
  // task later fills a Pending only it still holds.
  if (!pending->done.wait_for(wait, start_.limits.answer, [&] { return pending->finished; })) {
    wait.unlock();
    stop();
    return {0, {}, "", "it took too long"};
  }
  if (!pending->error.empty()) {
    std::unique_lock lock(mu_);
    // The output ends a moment before the program's end is known: its error says more.
    if (pending->error == "it stopped")
      changed_.wait_for(lock, kEndNoticed, [this] { return gone_; });
    // Only a bare "it stopped" is replaced by the runner's reason, when the end is noticed in
    // time; other errors stand as they are.
    return {0, {}, "", gone_ && pending->error == "it stopped" ? err_ : pending->error};
  }
  return answerFrom(std::move(pending->answer));
}

DataAnswer Datasette::answerFrom(std::string line) {
  // The body is most of the line, and Base64 needs no escapes: it is taken out as it stands,
  // and only the small rest goes through the JSON reader.
  std::string body64;
  static constexpr std::string_view kBody = "\"body\":\"";
  size_t at = line.find(kBody);
  // The key counts only after "{" or ",", where a member begins.
  if (at != std::string::npos && at > 0 && (line[at - 1] == ',' || line[at - 1] == '{')) {
    size_t start = at + kBody.size();
    size_t end = line.find('"', start);
    if (end != std::string::npos) {
      body64 = line.substr(start, end - start);
      // Leaving "body":"" keeps the line valid JSON whose body is an empty string, which passes
      // the check below.
      line.erase(start, end - start);
    }
  }
  // Parsing without exceptions: bad JSON yields a discarded value, which is no object.
  Json reply = Json::parse(line, nullptr, false);
  if (!reply.is_object() || !reply["status"].is_number_integer() || !reply["body"].is_string())
    return {0, {}, "", "its answer is no answer"};
  DataAnswer answer;
  answer.status = reply["status"].get<int>();
  // An empty cut, as for an empty body, falls back to the parsed string.
  answer.body64 = body64.empty() ? reply["body"].get<std::string>() : std::move(body64);
  if (reply["headers"].is_array()) {
    for (const Json& header : reply["headers"]) {
      if (header.is_array() && header.size() == 2 && header[0].is_string() && header[1].is_string())
        answer.headers.emplace_back(header[0].get<std::string>(), header[1].get<std::string>());
    }
  }
  // Checked after parsing: a status of 42 or 700 fails the answer like bad JSON.
  if (answer.status < 100 || answer.status > 599) return {0, {}, "", "its answer is no answer"};
  return answer;
}

void Datasette::stop() {
  std::lock_guard lock(mu_);
  stopped_ = true;
  if (process_) {
    process_->signal(SIGKILL);
    // Closing the input also ends the script's read loop.
    process_->closeInput();
  }
}

std::shared_ptr<DataBridge> Datasette::restarted() {
  return start(start_);
}

StartData datasetteStarter(std::shared_ptr<WasmTool> python, std::string tmp, Logger log,
                           DatasetteLimits limits) {
  if (!python || !python->ok()) return {};
  return [python = std::move(python), tmp = std::move(tmp), log = std::move(log), limits](
             const Document& doc, const std::string& base) -> std::shared_ptr<DataBridge> {
    DatasetteStart start;
    start.python = python;
    // A failed folder leaves folder null and failed set: the bridge still starts and ends at once
    // with that reason.
    start.folder = DataFolder::make(tmp, doc, start.failed);
    start.title = doc.Title;
    start.base = base;
    start.log = log;
    start.limits = limits;
    return Datasette::start(std::move(start));
  };
}

}  // namespace fz
