// Where the two tools are, and how each runs: pandoc (the tool folder's, else a system one)
// and the tool folder's Python home with Datasette.
#pragma once

#include <string>

#include "tools/wasm.h"

namespace fz {

// pandoc: the tool folder's first, then one on PATH; it reads its data folder
// (/usr/share/pandoc). Found once per session: its version and its readers.
ToolSetup pandocSetup(const std::string& program);
// The program `pandocSetup` uses when none is given: empty when there is none.
std::string findPandoc();

// The Python home beside the executable (../lib/fizzmoot/python, a virtual environment with a
// bin/python), or empty.
std::string pythonHome();
// Python from its home: run by the home's own link (so it finds its packages), reading the home
// and the standard library of the interpreter the link leads to.
ToolSetup pythonSetup(const std::string& home);

}  // namespace fz
