/*
 * Builds the session's tools and wraps them in the hooks the guest service calls; each hook
 * captures the shared tools or their Python, keeping them alive after the session.
 */
#include "tools/session_tools.h"

#include "docs/read_document.h"
#include "tools/datasette.h"
#include "tools/programs.h"

namespace fz {

std::shared_ptr<SessionTools> toolsOfThisBuild() {
  return std::make_shared<SessionTools>(pandocSetup(findPandoc()), pythonSetup(pythonHome()));
}

Converter readingConverter(std::shared_ptr<SessionTools> tools, std::string tmp) {
  return [tools = std::move(tools), tmp = std::move(tmp)](
             const std::string& name, const std::string& bytes, const std::string& app,
             std::chrono::seconds limit, const PictureOffer& offer) {
    // Each conversion gets a raw pandoc pointer, valid while the captured tools live.
    ReadResult read =
        readDocument(limit, name, bytes, app, ReadingTools{tools->pandoc.get(), tmp, offer});
    return Converted{std::move(read.text), std::move(read.error)};
  };
}

StartData dataStarter(std::shared_ptr<SessionTools> tools, std::string tmp, Logger log) {
  return datasetteStarter(tools->python, std::move(tmp), std::move(log));
}

}  // namespace fz
