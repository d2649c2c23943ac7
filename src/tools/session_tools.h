// The tools of one hosting session, in whichever process serves guests: pandoc for reading
// documents and the Python with Datasette for databases, with the hooks the guest service
// calls them through. Whoever holds a hook keeps the tools alive.
#pragma once

#include <memory>
#include <string>

#include "tools/wasm.h"
#include "util/logger.h"
#include "web/shared_document.h"

namespace fz {

struct SessionTools {
  SessionTools(ToolSetup pandocSetup, ToolSetup pythonSetup)
      : pandoc(std::make_shared<WasmTool>(std::move(pandocSetup))),
        python(std::make_shared<WasmTool>(std::move(pythonSetup))) {}
  // Kills the runs under way: the session is over.
  void close() {
    pandoc->close();
    python->close();
  }
  // Shared with whatever runs them (a bridge may end after the session).
  std::shared_ptr<WasmTool> pandoc;
  std::shared_ptr<WasmTool> python;
};

// The tools of this build: the tool folder's pandoc (or the system's) and Python home.
std::shared_ptr<SessionTools> toolsOfThisBuild();

// Reads texts with the session's pandoc, in work folders under `tmp`.
Converter readingConverter(std::shared_ptr<SessionTools> tools, std::string tmp);

// Starts Datasette bridges with the session's Python, their data folders under `tmp`; empty
// when there is no Python.
StartData dataStarter(std::shared_ptr<SessionTools> tools, std::string tmp, Logger log);

}  // namespace fz
