// The script the Python with Datasette runs for one shared database: requests come as lines of
// JSON on its standard input, answers go as marked lines of JSON on its standard output.
#pragma once

namespace fz {

// Run as: python -I -B -c SCRIPT <database> <title> <base path>.
extern const char* const kDatasetteScript;

}  // namespace fz
