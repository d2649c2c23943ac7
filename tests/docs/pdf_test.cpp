/*
 * Checks that pdfPages gives the page count of generated PDFs, and zero for plain text, an empty
 * file and a path that does not exist.
 */
#include "docs/pdf.h"

#include <gtest/gtest.h>

#include "support/make_media.h"
#include "support/temp_dir.h"

namespace fz {
namespace {

using test::pdfWithPages;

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
