// The Datasette bridge: the Python with Datasette for one shown database, asked one request at
// a time over its standard streams. A request is one line of JSON on its input; the answer one
// line on its output that begins with the reply mark (NUL, "FZ", blank); other lines are stray
// output and go to the log.
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tools/data_folder.h"
#include "tools/datasette_script.h"
#include "tools/wasm.h"
#include "util/logger.h"
#include "web/data_bridge.h"

namespace fz {

inline constexpr std::string_view kReplyMark{"\0FZ ", 4};

struct DatasetteLimits {
  std::chrono::milliseconds ready{std::chrono::seconds(120)};  // "it didn't start in time"
  std::chrono::milliseconds answer{std::chrono::seconds(20)};  // "it took too long"
  size_t longestLine = 64u << 20;                              // "the page is over 64 MB"
};

// What a bridge runs: the Python tool (kept alive by the bridges that use it), the database's
// folder, the title and base path.
struct DatasetteStart {
  std::shared_ptr<WasmTool> python;
  std::shared_ptr<DataFolder> folder;
  std::string title;
  std::string base;
  Logger log;
  DatasetteLimits limits;
  // The script run with -c; empty: the bridge script.
  std::string script;
  std::string failed;  // why there is no folder: the bridge is gone at once with it
};

class Datasette : public DataBridge, public std::enable_shared_from_this<Datasette> {
 public:
  // `startDatasetteOn`: starts the program and returns at once.
  static std::shared_ptr<Datasette> start(DatasetteStart start);
  ~Datasette() override;

  DataAnswer ask(const DataRequest& request) override;
  void stop() override;
  std::shared_ptr<DataBridge> restarted() override;

  // The request line for a request (tests).
  static std::string requestLine(const DataRequest& request);
  // The answer of an answer line (after its mark).
  static DataAnswer answerFrom(std::string line);

 private:
  explicit Datasette(DatasetteStart start);
  void run();
  void logErrors();
  // `next`: the rest of the next marked line, or why there is none.
  bool next(std::string& answer, std::string& error);
  void ended(std::string error);

  const DatasetteStart start_;
  std::mutex askMu_;  // one request at a time

  std::mutex mu_;  // guards the fields below
  std::condition_variable changed_;
  std::unique_ptr<Process> process_;
  bool ready_ = false;
  bool gone_ = false;
  bool stopped_ = false;
  std::string err_;
  std::thread runner_;
  std::thread errors_;
  // The output read but not yet answered, and how much of it holds no line end (used by the
  // reader of the moment only: the start-up, then one asker at a time).
  std::string pending_;
  size_t scanned_ = 0;
  std::vector<char> chunk_ = std::vector<char>(1 << 20);  // the output reader's buffer
};

// Starts bridges for the documents a host shows: the database gets its data folder (a link in
// the application's process, a copy of the handed file in the site's), made once per showing.
StartData datasetteStarter(std::shared_ptr<WasmTool> python, std::string tmp, Logger log,
                           DatasetteLimits limits = {});

}  // namespace fz
