// The program's entry: the desktop application, the browser shell, or one of the
// helper modes the application starts itself.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/app.h"
#include "app/bindings.h"
#include "app/shell/browser_shell.h"
#ifdef FZ_HAS_WINDOW
#include "app/shell/gtk/gtk_shell.h"
#endif
#include "media/tools.h"
#include "site/process/hidden_roles.h"
#include "store/party.h"
#include "util/dirs.h"
#include "util/embedded.h"

namespace {

const char* const kUsage =
    "Usage: fizzmoot [--browser [--port N]] [FILE...]\n"
    "  Without --browser, Fizzmoot opens its window on the display and queues the files.\n"
    "  --browser   serve the window on 127.0.0.1 and print its address, for use in a browser\n"
    "  --port N    the browser shell's port (0, the default, takes a free one)\n";

struct Arguments {
  bool browser = false;
  long port = 0;
  std::vector<std::string> files;
  std::string error;
  // Hidden, for tests and benchmarks of the window: see WindowOptions::testHooks.
  bool testWindow = false;
  std::vector<std::string> testDrops;
};

Arguments failed(std::string error) {
  Arguments a;
  a.error = std::move(error);
  return a;
}

Arguments parse(int argc, char** argv) {
  Arguments a;
  for (int i = 1; i < argc; ++i) {
    std::string s = argv[i];
    if (s == "--browser") {
      a.browser = true;
    } else if (s == "--port") {
      if (i + 1 >= argc) return failed("--port needs a number");
      char* end = nullptr;
      a.port = std::strtol(argv[++i], &end, 10);
      if (*end != '\0' || a.port < 0 || a.port > 65535)
        return failed("--port needs a number from 0 to 65535");
    } else if (s == "--test-window") {
      a.testWindow = true;
    } else if (s == "--test-drop") {
      if (i + 1 >= argc) return failed("--test-drop needs a file");
      a.testWindow = true;
      a.testDrops.push_back(argv[++i]);
    } else if (s == "--help" || s == "-h") {
      return failed("help");
    } else if (s.rfind("--", 0) == 0) {
      return failed("unknown option " + s);
    } else {
      a.files.push_back(s);
    }
  }
  if (a.port != 0 && !a.browser) return failed("--port goes with --browser");
  return a;
}

// The write end of the pipe the quitting signals are reported on.
int quitPipe = -1;

void reportQuit(int signalNumber) {
  unsigned char number = static_cast<unsigned char>(signalNumber);
  [[maybe_unused]] ssize_t n = ::write(quitPipe, &number, 1);
}

// Reports SIGHUP, SIGTERM and SIGINT on a pipe, whichever thread they reach (libraries may
// start threads before main, so blocking them in our threads alone is not enough); the read
// end, or -1.
int quitSignals() {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return -1;
  quitPipe = ends[1];
  struct sigaction action {};
  action.sa_handler = reportQuit;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int signalNumber : {SIGHUP, SIGTERM, SIGINT})
    ::sigaction(signalNumber, &action, nullptr);
  return ends[0];
}

fz::AppPaths appPaths() {
  std::string cache = fz::cacheHome();
  return fz::AppPaths{fz::partyPath(), fz::oldDataDir(), cache.empty() ? "" : cache + "/Fizzmoot"};
}

// The path of the running program, or empty when the system doesn't tell.
std::string ownProgram() {
  std::error_code ec;
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? "" : self.string();
}

// What every shell is given by the application.
fz::ShellHooks appHooks(fz::App& app, fz::Bindings& bindings) {
  fz::ShellHooks hooks;
  hooks.bindings = &bindings;
  hooks.startup = [&app](fz::Shell& shell) { app.startup(&shell); };
  hooks.beforeClose = [&app] { return app.beforeClose(); };
  hooks.shutdown = [&app] { app.shutdown(); };
  hooks.openFile = [&app](const std::string& path) { app.openFile(path); };
  hooks.menu = [&app] { return app.menu(); };
  hooks.keepsFiles = [&app] { return !app.erased(); };
  return hooks;
}

int runBrowser(const Arguments& args) {
  int signals = quitSignals();
  std::string standby(fz::embeddedFile("standby.mp4").value_or(""));
  fz::App app(standby, appPaths());
  fz::AppBindings bindings(app);
  fz::ShellHooks hooks = appHooks(app, bindings);
  fz::BrowserShell shell(fz::BrowserOptions{static_cast<uint16_t>(args.port), args.files,
                                            [&app](const std::string& line) { app.log(line); }},
                         std::move(hooks));
  std::thread waiter([&shell, signals] {
    unsigned char number = 0;
    while (::read(signals, &number, 1) < 0 && errno == EINTR) {
    }
    shell.stop();
  });
  waiter.detach();
  std::string error = shell.run();
  if (!error.empty()) {
    std::fprintf(stderr, "Error: %s\n", error.c_str());
    return 1;
  }
  return 0;
}

bool hasWindow() {
#ifdef FZ_HAS_WINDOW
  return fz::windowAvailable();
#else
  return false;
#endif
}

// The native window handles the quitting signals in its own main loop.
int runWindow(const Arguments& args) {
#ifdef FZ_HAS_WINDOW
  std::string standby(fz::embeddedFile("standby.mp4").value_or(""));
  fz::App app(standby, appPaths());
  // After an erase the window opens again, fresh; the browser shell just ends.
  app.relaunch = ownProgram();
  fz::AppBindings bindings(app);
  fz::WindowOptions options;
  options.files = args.files;
  options.log = [&app](const std::string& line) { app.log(line); };
  options.testHooks = args.testWindow;
  options.testDrops = args.testDrops;
  fz::GtkShell shell(std::move(options), appHooks(app, bindings));
  std::string error = shell.run();
  if (!error.empty()) {
    std::fprintf(stderr, "Error: %s\n", error.c_str());
    return 1;
  }
  return 0;
#else
  (void)args;
  return 1;
#endif
}

}  // namespace

int main(int argc, char** argv) {
  if (std::optional<int> code = fz::runHiddenRole(argc, argv)) return *code;
  std::string first = argc > 1 ? argv[1] : "";
  fz::setToolPath();
  if (first == "--selftest") {
    std::fprintf(stderr, "%s is not in this build yet\n", first.c_str());
    return 2;
  }
  if (first == "--has-window") return hasWindow() ? 0 : 1;
  Arguments args = parse(argc, argv);
  if (args.error == "help") {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (!args.error.empty()) {
    std::fprintf(stderr, "Error: %s\n%s", args.error.c_str(), kUsage);
    return 2;
  }
  if (args.browser) return runBrowser(args);
  if (!hasWindow()) {
    std::fputs(
        "Fizzmoot can't open its window without a display: run \"fizzmoot --browser\" "
        "and open the address it prints in a browser.\n",
        stderr);
    return 1;
  }
  return runWindow(args);
}
