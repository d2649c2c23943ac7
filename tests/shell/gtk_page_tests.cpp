#include <gtest/gtest.h>

#include "app/shell/gtk/drop_paths.h"
#include "app/shell/gtk/page_scheme.h"

namespace fz {
namespace {

TEST(PageScheme, NamesOnlyEmbeddedPageFiles) {
  struct Case {
    const char* uri;
    std::optional<std::string> name;
  };
  // A bare directory maps to index.html, and query and fragment are dropped. Dot segments, encoded
  // dots, hidden names, subfolders, other hosts and other schemes are all refused.
  const Case cases[] = {
      {"fizzmoot://window/index.html", "frontend/index.html"},
      {"fizzmoot://window/", "frontend/index.html"},
      {"fizzmoot://window/app.js?v=2#top", "frontend/app.js"},
      {"fizzmoot://window/../host_web/viewer.html", std::nullopt},
      {"fizzmoot://window/%2e%2e/secret", std::nullopt},
      {"fizzmoot://window/.hidden", std::nullopt},
      {"fizzmoot://window/sub/app.js", std::nullopt},
      {"fizzmoot://other/index.html", std::nullopt},
      {"https://example.com/index.html", std::nullopt},
      {"file:///etc/passwd", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.uri);
    EXPECT_EQ(pageFileName(c.uri), c.name);
  }
}

TEST(PageScheme, GivesModuleScriptsAScriptType) {
  EXPECT_EQ(pageContentType("frontend/app.js"), "text/javascript");
  EXPECT_EQ(pageContentType("frontend/index.html"), "text/html");
  EXPECT_EQ(pageContentType("frontend/app.css"), "text/css");
  EXPECT_EQ(pageContentType("frontend/blob"), "application/octet-stream");
}

TEST(DropPaths, KeepsOnlyFilesOfThisMachine) {
  // file URIs with no host or with localhost are kept and percent-decoded, UTF-8 sequences
  // included. Other hosts, other schemes and strings that are not URIs are dropped.
  std::vector<std::string> paths = localPathsOf({
      "file:///home/me/Movies/Big%20Night.mp4",
      "https://example.com/movie.mp4",
      "file://otherhost/share/movie.mp4",
      "file://localhost/tmp/notes.md",
      "not a uri",
      "file:///tmp/caf%C3%A9.pdf",
  });
  EXPECT_EQ(paths, (std::vector<std::string>{"/home/me/Movies/Big Night.mp4", "/tmp/notes.md",
                                             "/tmp/café.pdf"}));
}

}  // namespace
}  // namespace fz
