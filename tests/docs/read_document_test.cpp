// Reading documents: with stand-in programs for pandoc's failures, and with the real pandoc of
// the tool folder (or the system's) on small documents the test makes, pandoc writing some of
// them itself.
#include "docs/read_document.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include <gtest/gtest.h>

#include "support/make_zip.h"
#include "support/temp_dir.h"
#include "support/unboxed.h"
#include "tools/programs.h"
#include "util/base64.h"

namespace fz {
namespace {

using namespace std::chrono_literals;

// A real 2×1 PNG.
const std::string kPng = *unbase64(
    "iVBORw0KGgoAAAANSUhEUgAAAAIAAAABCAIAAAB7QOjdAAAAEElEQVR4nGP4z8DAwMDAAAAd9AL+3s6DGwAAAABJRU5E"
    "rkJggg==");

// Writes an executable shell script with the given body into dir and returns its path, which is
// then given to pandocSetup as the pandoc program.
std::string script(const test::TempDir& dir, const std::string& name, const std::string& body) {
  std::string path = dir.write(name, "#!/bin/sh\n" + body + "\n");
  ::chmod(path.c_str(), 0755);
  return path;
}

// True when the folder holds no entries; the reading tests use it afterwards so that a reading
// which leaves files in its work folder fails.
bool emptyFolder(const std::string& path) {
  return std::filesystem::is_empty(path);
}

// The pictures offered, each stored under a made-up reference.
struct Store {
  // MIME types in the order they were offered; its size also numbers the references handed back.
  std::vector<std::string> types;
  PictureOffer offer() {
    return [this](const std::string&, std::string_view mime) -> std::optional<apps::Picture> {
      types.emplace_back(mime);
      // The reference is 'asset:' plus the count zero-padded to 16 digits: the first offer gives
      // asset:0000000000000001 (15 zeros, then 1), the tenth asset:0000000000000010. Every picture
      // reports a size of 2×1.
      return apps::Picture{"asset:" + std::string(16 - std::to_string(types.size()).size(), '0') +
                               std::to_string(types.size()),
                           2, 1, 0, ""};
    };
  }
};

// With an empty program path, and equally with no tool at all, a .md file fails as unreadable in
// this build; .pages gets its own message even though a tool object is present.
TEST(ReadDocument, RefusesWhatItCantRead) {
  test::TempDir tmp;
  WasmTool none(pandocSetup(""));
  EXPECT_EQ(readDocument(5s, "notes.pages", "x", "write", {&none, tmp / "", {}}).error,
            "can't read .pages files");
  EXPECT_EQ(readDocument(5s, "notes.md", "x", "write", {&none, tmp / "", {}}).error,
            "documents can't be read in this build");
  EXPECT_EQ(readDocument(5s, "notes.md", "x", "write", {nullptr, tmp / "", {}}).error,
            "documents can't be read in this build");
}

struct StandInCase {
  std::string name;
  std::string file;
  std::string body;  // the stand-in pandoc's script
  // Time limit passed to readDocument.
  std::chrono::milliseconds limit;
  // The exact error text expected from readDocument.
  std::string error;
};

// Makes gtest print only the case name for a failing parameter instead of its raw bytes.
void PrintTo(const StandInCase& c, std::ostream* out) {
  *out << c.name;
}

class PandocStandInTest : public testing::TestWithParam<StandInCase> {};

// Debian 12's own pandoc, as far as the reading cares.
constexpr const char* kOldPandoc =
    "case \"$1\" in\n"
    "--version) echo 'pandoc 2.17.1.1'; echo 'Compiled with pandoc-types'; exit 0;;\n"
    "--list-input-formats) printf 'csv\\ndocx\\nmarkdown\\nmediawiki\\n'; exit 0;;\n"
    "esac\n";

// Each case runs a shell script as pandoc, made of kOldPandoc's fixed answers to --version and
// --list-input-formats followed by the case's own body. It checks the exact error and that the tmp
// work folder is empty afterwards, whatever way the run ended.
TEST_P(PandocStandInTest, SaysWhyTheReadingFailed) {
  const StandInCase& c = GetParam();
  test::Unboxed unboxed;  // the stand-ins run programs a box would refuse them
  test::TempDir dir;
  std::filesystem::create_directory(dir / "tmp");
  WasmTool pandoc(pandocSetup(script(dir, "pandoc", std::string(kOldPandoc) + c.body)));
  // The work folder is dir/tmp, so the emptiness check sees only what the reading left there.
  ReadResult read = readDocument(c.limit, c.file, "text", "write", {&pandoc, dir / "tmp", {}});
  EXPECT_EQ(read.error, c.error);
  EXPECT_TRUE(emptyFolder(dir / "tmp")) << "the work folder was left";
}

// pptx is absent from kOldPandoc's format list, so its version goes into the error. The first
// stderr line that is not a [WARNING] is trimmed and used. Warnings alone fall back to the exit
// status. The 300 ms limit wins over an error line already printed and shows as 0.3 s. A clean
// exit with no output is its own error.
INSTANTIATE_TEST_SUITE_P(
    Cases, PandocStandInTest,
    testing::Values(StandInCase{"old_pandoc_lacks_the_reader", "talk.pptx", "exit 0", 5s,
                                "couldn't read talk.pptx: pandoc 2.17.1.1 here has no pptx reader"},
                    StandInCase{"first_error_line_not_a_warning", "a.md",
                                "echo '[WARNING] Could not fetch resource' >&2\n"
                                "echo '  Unknown reader: x  ' >&2\necho 'second' >&2\nexit 21",
                                5s, "couldn't read a.md: Unknown reader: x"},
                    StandInCase{"only_warnings_give_the_exit", "a.md",
                                "echo '[WARNING] Missing character' >&2\nexit 4", 5s,
                                "couldn't read a.md: exit status 4"},
                    StandInCase{"time_limit_beats_the_error_line", "a.md",
                                "echo 'pandoc: some error' >&2\nsleep 30", 300ms,
                                "couldn't read a.md: it took longer than 0.3 s"},
                    StandInCase{"nothing_written", "a.md", "exit 0", 5s,
                                "couldn't read a.md: pandoc wrote nothing"}),
    [](const testing::TestParamInfo<StandInCase>& info) { return info.param.name; });

// The real pandoc.
class RealPandoc : public testing::Test {
 protected:
  // GTEST_SKIP returns from SetUp, so pandoc_ stays null and the tmp folder is never made;
  // TearDown checks pandoc_ for that reason.
  void SetUp() override {
    program_ = findPandoc();
    if (program_.empty()) GTEST_SKIP() << "no pandoc here (scripts/setup.sh places one)";
    pandoc_ = std::make_unique<WasmTool>(pandocSetup(program_));
    std::filesystem::create_directory(dir_ / "tmp");
  }
  void TearDown() override {
    if (pandoc_) {
      EXPECT_TRUE(emptyFolder(dir_ / "tmp")) << "the work folder was left";
    }
  }

  // Reads with a 60 s limit through the real pandoc, the shared tmp work folder and store_'s
  // offer, so any picture the document holds is recorded in store_.types.
  ReadResult read(const std::string& name, const std::string& bytes, const std::string& viewer) {
    return readDocument(60s, name, bytes, viewer, {pandoc_.get(), dir_ / "tmp", store_.offer()});
  }

  // A document pandoc itself writes from Markdown ("docx", "pptx").
  std::string written(const std::string& markdown, const std::string& format,
                      const std::map<std::string, std::string>& files = {}) {
    // pandoc is run directly in a separate make folder, so the document it writes and the pictures
    // beside in.md never share the reading's tmp folder; the folder is removed before returning.
    std::filesystem::create_directory(dir_ / "make");
    dir_.write("make/in.md", markdown);
    for (const auto& [name, content] : files)
      dir_.write("make/" + name, content);
    test::Unboxed unboxed;  // it reads its pictures beside the Markdown
    WasmTool maker(ToolSetup{"pandoc", program_, "", {}, {}, {}, ""});
    std::string errors;
    // run is expected to give an empty string; otherwise pandoc's stderr is shown with the
    // failure.
    EXPECT_EQ(maker.run(60s, dir_ / "make", nullptr, &errors, {"in.md", "-o", "out." + format}), "")
        << errors;
    std::ifstream file(dir_ / ("make/out." + format), std::ios::binary);
    std::stringstream bytes;
    bytes << file.rdbuf();
    std::filesystem::remove_all(dir_ / "make");
    return bytes.str();
  }

  test::TempDir dir_;
  std::string program_;
  std::unique_ptr<WasmTool> pandoc_;
  Store store_;
};

TEST_F(RealPandoc, ReadsMarkdownWikiAndHtml) {
  // The title from the front matter comes back as a heading marked {.title}, placed before the
  // body.
  ReadResult md = read("notes.md", "---\ntitle: Notes\n---\n\n# One\n\nSome *text*.\n", "write");
  ASSERT_EQ(md.error, "");
  EXPECT_EQ(md.text, "# Notes {.title}\n\n# One\n\nSome *text*.\n");
  ReadResult wiki = read("page.wiki", "== Heading ==\n\n'''bold''' words\n", "write");
  ASSERT_EQ(wiki.error, "");
  EXPECT_EQ(wiki.text, "## Heading\n\n**bold** words\n");
  ReadResult html = read("page.htm", "<html><body><h1>Hi</h1><p>a<br>b</p></body></html>", "write");
  ASSERT_EQ(html.error, "");
  EXPECT_NE(html.text.find("# Hi"), std::string::npos) << html.text;
}

TEST_F(RealPandoc, ReadsASheetFromCsv) {
  // Cells starting with = or ' get one more leading quote: =1+2 becomes '=1+2 and 'x becomes ''x.
  // Plain cells are unchanged.
  ReadResult csv = read("sums.csv", "Name,Sum\nAnn,=1+2\nBo,'x\n", "sheet");
  ASSERT_EQ(csv.error, "");
  EXPECT_EQ(csv.text, "Name | Sum\n--- | ---\nAnn | '=1+2\nBo | ''x\n");
}

TEST_F(RealPandoc, ReadsXlsx) {
  std::string path = dir_ / "sheet.xlsx";
  // A minimal workbook: one sheet whose first row holds two shared-string headers and whose second
  // row holds a shared string and a plain number.
  test::makeZip(
      path, {{"[Content_Types].xml", R"(<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/><Default Extension="xml" ContentType="application/xml"/><Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/><Override PartName="/xl/sharedStrings.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml"/><Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/></Types>)"}, {"_rels/.rels", R"(<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/></Relationships>)"}, {"xl/workbook.xml", R"(<?xml version="1.0" encoding="UTF-8"?><workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets><sheet name="Films" sheetId="1" r:id="rId1"/></sheets></workbook>)"}, {"xl/_rels/workbook.xml.rels", R"(<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/><Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="sharedStrings.xml"/></Relationships>)"}, {"xl/sharedStrings.xml", R"(<?xml version="1.0" encoding="UTF-8"?><sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" count="3" uniqueCount="3"><si><t>Film</t></si><si><t>Year</t></si><si><t>Vertigo</t></si></sst>)"}, {"xl/worksheets/sheet1.xml", R"(<?xml version="1.0" encoding="UTF-8"?><worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData><row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1" t="s"><v>1</v></c></row><row r="2"><c r="A2" t="s"><v>2</v></c><c r="B2"><v>1958</v></c></row></sheetData></worksheet>)"}});
  std::ifstream file(path, std::ios::binary);
  std::stringstream bytes;
  bytes << file.rdbuf();
  ReadResult xlsx = read("sheet.xlsx", bytes.str(), "sheet");
  ASSERT_EQ(xlsx.error, "");
  EXPECT_EQ(xlsx.text, "Film | Year\n--- | ---\nVertigo | 1958.0\n");  // pandoc's numbers
}

TEST_F(RealPandoc, ReadsADocxWithItsPicture) {
  std::string docx =
      written("# Trip\n\n![A small picture](dot.png)\n\nAfter it.\n", "docx", {{"dot.png", kPng}});
  ASSERT_FALSE(docx.empty());
  ReadResult read = this->read("trip.docx", docx, "write");
  ASSERT_EQ(read.error, "");
  // The docx's single picture is offered as image/png. Its place becomes an image block carrying
  // the alt text, the 2×1 size Store reports and the first reference.
  EXPECT_EQ(store_.types, std::vector<std::string>{"image/png"});
  EXPECT_EQ(read.text,
            "# Trip\n\n```image {alt=\"A small picture\" w=2 h=1}\nasset:0000000000000001\n```\n\n"
            "After it.\n");
}

TEST_F(RealPandoc, ReadsAPptxAsADeck) {
  // Each top-level heading becomes a slide; in the deck text the slides come back as ## headings
  // separated by ---.
  std::string pptx = written("# First\n\nhello\n\n# Second\n\nworld\n", "pptx");
  ASSERT_FALSE(pptx.empty());
  ReadResult read = this->read("talk.pptx", pptx, "deck");
  ASSERT_EQ(read.error, "");
  EXPECT_NE(read.text.find("## First"), std::string::npos) << read.text;
  EXPECT_NE(read.text.find("---\n\n## Second"), std::string::npos) << read.text;
}

// Nothing outside the work folder is read or fetched: named files and addresses end as their
// alternative text, and a picture file outside never reaches the store.
TEST_F(RealPandoc, ReadsNothingADocumentNamesOutsideItsFolder) {
  // An absolute path, a parent path, an unreachable address and a file: URL each collapse to their
  // alt text, and nothing is offered to the store.
  std::string outside = dir_.write("outside.png", kPng);
  std::string canary = dir_.write("canary.txt", "CANARY-TEXT");
  std::string html = "<p><img src=\"" + outside + "\" alt=\"abs\"></p>" +
                     "<p><img src=\"../outside.png\" alt=\"up\"></p>" +
                     "<p><img src=\"http://192.0.2.1/x.png\" alt=\"far\"></p>" +
                     "<p><img src=\"file:///etc/hostname\" alt=\"host\"></p>";
  ReadResult read = this->read("page.html", html, "write");
  ASSERT_EQ(read.error, "");
  EXPECT_EQ(store_.types, std::vector<std::string>{});
  EXPECT_EQ(read.text, "abs\n\nup\n\nfar\n\nhost\n");
  // Only the absence of the canary's text is checked; whether the reading succeeds is left open.
  ReadResult tex = this->read("paper.tex", "\\input{" + canary + "}\nafter\n", "write");
  EXPECT_EQ(tex.text.find("CANARY"), std::string::npos) << tex.text;
  ReadResult md =
      this->read("notes.md", "![secret](" + canary + ")\n\n![host](/etc/hostname)\n", "write");
  ASSERT_EQ(md.error, "");
  // pandoc repeats each figure's alternative text as its caption; with no picture written, both
  // stay.
  EXPECT_EQ(md.text, "secret\n\nsecret\n\nhost\n\nhost\n");
}

}  // namespace
}  // namespace fz
