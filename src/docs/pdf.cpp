/*
 * Counts pages with qpdf, with warnings silenced and recovery attempted on damaged files; any
 * exception gives 0.
 */
#include "docs/pdf.h"

#define POINTERHOLDER_TRANSITION 4
#include <qpdf/QPDF.hh>

#include <exception>

namespace fz {

int pdfPages(const std::string& path) {
  try {
    QPDF pdf;
    pdf.setSuppressWarnings(true);
    pdf.setAttemptRecovery(true);
    pdf.processFile(path.c_str());
    return static_cast<int>(pdf.getAllPages().size());
  } catch (const std::exception&) {
    return 0;
  }
}

}  // namespace fz
