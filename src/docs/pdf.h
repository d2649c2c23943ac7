// Counting the pages of a PDF.
#pragma once

#include <string>

namespace fz {

// The number of pages, or 0 when the file can't be read as a PDF.
int pdfPages(const std::string& path);

}  // namespace fz
