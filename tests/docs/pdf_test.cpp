#include "docs/pdf.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace fz {
namespace {

// A PDF with the given number of empty pages; its cross-reference table is left for
// the reader to rebuild, as damaged files often need.
std::string pdfWithPages(int pages) {
  std::string kids;
  std::string objects;
  for (int i = 0; i < pages; ++i) {
    int id = 3 + i;
    kids += std::to_string(id) + " 0 R ";
    objects += std::to_string(id) +
               " 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >> endobj\n";
  }
  return "%PDF-1.4\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
         "2 0 obj << /Type /Pages /Kids [" +
         kids + "] /Count " + std::to_string(pages) + " >> endobj\n" + objects +
         "trailer << /Root 1 0 R >>\n%%EOF\n";
}

TEST(Pdf, CountsPagesAndGivesZeroForWhatIsNotAPdf) {
  test::TempDir dir;
  EXPECT_EQ(pdfPages(dir.write("three.pdf", pdfWithPages(3))), 3);
  EXPECT_EQ(pdfPages(dir.write("one.pdf", pdfWithPages(1))), 1);
  EXPECT_EQ(pdfPages(dir.write("text.pdf", "just some text, not a PDF")), 0);
  EXPECT_EQ(pdfPages(dir.write("empty.pdf", "")), 0);
  EXPECT_EQ(pdfPages(dir / "missing.pdf"), 0);
}

}  // namespace
}  // namespace fz
