/*
 * Finds processes left by an earlier run and stops them, then removes their temp folders.
 * findLeftovers reads `ps` lines of pid, parent and command. It keeps only orphans (parent 1)
 * whose command is a media server run on a host folder's mediamtx.yml, or a tunnel client to this
 * guest port. killLeftovers sends each of them SIGTERM and waits 300 ms. It then lists the running
 * commands again and deletes each "fizzmoot-host-" folder in the temp folder that no command
 * names.
 */
#include "host/leftovers.h"

#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <thread>

#include "util/process.h"

namespace fz {

namespace fs = std::filesystem;

namespace {

// Splits on runs of whitespace, so repeated spaces yield no empty fields.
std::vector<std::string> fields(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> out;
  for (std::string f; in >> f;)
    out.push_back(f);
  return out;
}

bool endsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

bool contains(const std::string& s, const std::string& part) {
  return s.find(part) != std::string::npos;
}

// Uses TMPDIR when it is set and not empty, else /tmp.
std::string tempFolder() {
  const char* t = std::getenv("TMPDIR");
  return t && *t ? t : "/tmp";
}

// The media server may be ours or one found on the tool path.
bool isMediaServer(const std::string& command) {
  return contains(command, "mediamtx") || contains(command, "fizzmoot-media");
}

}  // namespace

std::vector<Leftover> findLeftovers(const std::string& psOutput, int httpPort) {
  std::vector<Leftover> found;
  std::istringstream in(psOutput);
  const std::string tunnelTail =
      "tunnel --no-autoupdate --url http://127.0.0.1:" + std::to_string(httpPort);
  for (std::string line; std::getline(in, line);) {
    std::vector<std::string> f = fields(line);
    // f[1] is the parent pid; only processes adopted by pid 1 qualify.
    if (f.size() < 3 || f[1] != "1") continue;
    std::string command;
    // Fields are rejoined with single spaces, so the tail checks below see uniform spacing.
    for (size_t i = 2; i < f.size(); ++i)
      command += (i > 2 ? " " : "") + f[i];
    bool media = isMediaServer(command) && contains(command, "/fizzmoot-host-") &&
                 endsWith(command, "mediamtx.yml");
    bool tunnel = contains(command, "cloudflared") && endsWith(command, tunnelTail);
    if (!media && !tunnel) continue;
    char* end = nullptr;
    long pid = std::strtol(f[0].c_str(), &end, 10);
    // The whole pid field must be a number, and pids 0 and 1 are never signalled.
    if (*end != '\0' || pid <= 1) continue;
    found.push_back({static_cast<int>(pid), fs::path(f[2]).filename().string()});
  }
  return found;
}

void killLeftovers(int httpPort, const Logger& log) {
  Collected ps = runCollected({"ps", "-axo", "pid=,ppid=,command="}, std::chrono::seconds(10));
  // If ps fails, nothing is killed and no folder is removed.
  if (!ps.error.empty() || !ps.status.success()) return;
  for (const Leftover& l : findLeftovers(ps.output, httpPort)) {
    log("Stopping a leftover from an earlier session: " + l.program);
    kill(l.pid, SIGTERM);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  Collected running = runCollected({"ps", "-axo", "command="}, std::chrono::seconds(10));
  // If the second listing fails, no folder is removed, because folders still in use can't be told
  // apart.
  if (!running.error.empty() || !running.status.success()) return;
  std::error_code ec;
  for (fs::directory_iterator it(tempFolder(), ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.rfind("fizzmoot-host-", 0) != 0) continue;
    // Only real directories are removed; symlinks and files with the prefix are skipped.
    if (!it->is_directory(ec) || it->is_symlink(ec)) continue;
    if (running.output.find(it->path().string()) != std::string::npos) continue;
    std::error_code removeError;
    fs::remove_all(it->path(), removeError);
  }
}

}  // namespace fz
