// The shared database's Datasette as the guest service sees it: a page asked for, an answer
// given. The bridge itself runs the program (tools/datasette.h).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace fz {

struct Document;

using HeaderList = std::vector<std::pair<std::string, std::string>>;

struct DataRequest {
  std::string method;
  std::string path;   // the whole path, the base path included, as the guest sent it
  std::string query;  // raw
  HeaderList headers;
};

struct DataAnswer {
  int status = 0;
  HeaderList headers;
  std::string body64;  // the body in standard Base64
  std::string error;   // why there is no answer: "it took too long", ...
};

// One Datasette for one shown database. Every operation may be called from any thread.
class DataBridge {
 public:
  virtual ~DataBridge() = default;
  // One request at a time; waits for the program to be ready.
  virtual DataAnswer ask(const DataRequest& request) = 0;
  // Ends the program; safe to call twice.
  virtual void stop() = 0;
  // A new bridge on the same database (its files made once per showing are shared).
  virtual std::shared_ptr<DataBridge> restarted() = 0;
};

// Starts a bridge on a database document at its base path ("/" + key + "/data/" + token +
// "/"); returns at once.
using StartData =
    std::function<std::shared_ptr<DataBridge>(const Document& doc, const std::string& base)>;

}  // namespace fz
