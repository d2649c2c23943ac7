// The graffiti wall's photograph: one SVG text of 1280 by 720 units, the grabbed frame fitted
// and centred on black, and every stroke over it.
#pragma once

#include <string>
#include <vector>

#include "apps/movie.h"
#include "apps/stroke.h"

namespace fz::apps {

// `frame` may have failed (or be empty): the drawing then lies on black alone.
std::string snapshotSvg(const std::vector<Stroke>& lines, const Movie::Frame& frame);

}  // namespace fz::apps
