/*
 * Starts and runs one site process and is the parent's handle on it. start makes three socket
 * pairs: calls to the site, the site's "Mac." calls, and a datagram pair for handing files. It
 * passes the child ends to the process and keeps the parent ends. Two detached threads then serve
 * the site's calls and follow its output until it exits. The output thread closes the RpcClient,
 * runs gone and sets ended_, which waitEnded and stop rely on. call, tell and stop all go through
 * the one RpcClient, with a time limit that kills a silent site.
 */
#include "site/process/site_proc.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <thread>

#include "site/process/descriptor_passing.h"

namespace fz {
namespace {

struct Pair {
  int parent = -1;
  int child = -1;
};

std::string socketPair(int type, Pair& pair) {
  int ends[2];
  // SOCK_CLOEXEC keeps these ends from leaking into other programs; the process start has to pass
  // the child ends on explicitly.
  if (::socketpair(AF_UNIX, type | SOCK_CLOEXEC, 0, ends) != 0) return std::strerror(errno);
  pair = {ends[0], ends[1]};
  return "";
}

void closeFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

std::string lastElement(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::shared_ptr<SiteProc> SiteProc::start(
    SiteLaunch launch, std::function<void(std::shared_ptr<SiteProc>, const std::string&)> gone,
    std::string& error) {
  Pair siteCalls, macCalls, files;
  auto closeAll = [&] {
    for (Pair* p : {&siteCalls, &macCalls, &files}) {
      closeFd(p->parent);
      closeFd(p->child);
    }
  };
  // Each pair is made only if the one before succeeded; closeAll then closes whichever ends exist,
  // since unused ones are still -1.
  if ((error = socketPair(SOCK_STREAM, siteCalls)).empty() &&
      (error = socketPair(SOCK_STREAM, macCalls)).empty())
    error = socketPair(SOCK_DGRAM, files);
  if (!error.empty()) {
    closeAll();
    return nullptr;
  }

  ProcessOptions options;
  options.input = Redirect::discard;
  options.output = Redirect::pipe;
  options.errors = Redirect::toOutput;
  options.ownGroup = true;
  options.folder = launch.folder;
  options.environment = {"TMPDIR=" + launch.folder};
  options.passFds = {launch.listener, siteCalls.child, macCalls.child, files.child};
  Started started = Process::start(launch.argv, options);
  // The parent's copies of the child ends are closed so that, once the site exits, the parent ends
  // see the end of stream.
  closeFd(siteCalls.child);
  closeFd(macCalls.child);
  closeFd(files.child);
  if (!started.process) {
    error = started.error;
    closeAll();
    return nullptr;
  }

  // Built with new because the constructor is not public to make_shared.
  std::shared_ptr<SiteProc> proc(new SiteProc());
  proc->began_ = Clock::now();
  proc->process_ = std::move(started.process);
  proc->calls_ = std::make_unique<RpcClient>(siteCalls.parent);
  proc->files_ = files.parent;

  // Its "Mac." calls, each on a thread of its own, until it closes its end.
  int macFd = macCalls.parent;
  // The descriptor is closed here once serving stops, since serveRpc leaves it open.
  std::thread([macFd, handler = std::move(launch.mac)] {
    serveRpc(macFd, handler, true);
    ::close(macFd);
  }).detach();

  // Its output, then its end.
  std::thread([proc, log = std::move(launch.log), gone = std::move(gone)] {
    // The thread holds a shared_ptr to proc, so the object lives at least until the process has
    // ended and gone has run.
    std::string line;
    while (proc->process_->readLine(Pipe::output, line))
      if (log && !line.empty()) log(line);
    ExitStatus status = proc->process_->wait();
    // Closing the client fails any call still waiting with "closed" instead of leaving it to its
    // time limit.
    proc->calls_->close();
    std::string how = status.signal != 0 ? "signal " + std::to_string(status.signal)
                                         : "exit status " + std::to_string(status.code);
    // Before the end is marked, so that whoever waits for it knows `gone` is done too.
    if (gone) gone(proc, how);
    {
      std::lock_guard lock(proc->mu_);
      proc->ended_ = true;
    }
    proc->endedChanged_.notify_all();
  }).detach();
  return proc;
}

SiteProc::~SiteProc() {
  closeFd(files_);
}

pid_t SiteProc::pid() const {
  return process_->pid();
}

void SiteProc::kill() {
  process_->signal(SIGKILL);
}

bool SiteProc::waitEnded(std::chrono::milliseconds limit) {
  std::unique_lock lock(mu_);
  return endedChanged_.wait_for(lock, limit, [&] { return ended_; });
}

RpcResult SiteProc::call(const std::string& method, Json arg) {
  RpcResult result = calls_->call(method, std::move(arg), kCallLimit);
  // A site that doesn't answer in time is killed; the caller sees kSiteSilent.
  if (result.error == "timeout") {
    kill();
    return rpcError(kSiteSilent);
  }
  if (result.error == "closed") return rpcError(kSiteStopped);
  return result;
}

std::string SiteProc::tell(SiteTell message, const std::string& docPath) {
  std::lock_guard lock(tellMu_);
  if (message.Do == "doc" && message.Doc.is_object()) {
    int fd = docPath.empty() ? -1 : ::open(docPath.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    struct stat info {};
    // Only a regular file that opens is handed over; File records whether sending it worked, and
    // the site gets the file through the datagram pair instead of by path.
    if (fd >= 0 && ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
      std::string token = message.Doc.value("Token", "");
      message.File = sendDescriptor(files_, token, fd).empty();
    }
    if (fd >= 0) ::close(fd);
    // The site gets only the file's last path element, never the parent's folders.
    message.Doc["Path"] = lastElement(docPath);
  }
  return call("Site.Tell", toJson(message)).error;
}

void SiteProc::stop() {
  {
    std::lock_guard lock(mu_);
    // A process that has already ended is not asked or killed again.
    if (ended_) return;
  }
  SiteTell end;
  end.Do = "stop";
  // The site answers once its activities have kept their state (through our "Mac." calls).
  calls_->call("Site.Tell", toJson(end), kCallLimit);
  // The kill follows the answer or the time limit either way, and waitEnded gives the output
  // thread up to kStopLimit to finish gone and mark the end.
  kill();
  waitEnded(kStopLimit);
}

}  // namespace fz
