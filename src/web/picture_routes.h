// The answers of the picture routes, as functions of the store and the request: an upload
// (typed by its bytes, never by the sender's word), a grabbed frame, and a stored picture.
#pragma once

#include <string>

#include "apps/movie.h"
#include "web/http_types.h"

namespace fz {

class Pictures;

inline constexpr const char* kPicturePolicy =
    "default-src 'none'; img-src data:; style-src 'unsafe-inline'; sandbox";

// 415 with the store's refusal, else the picture as JSON.
HttpResponse uploadAnswer(Pictures& pictures, const std::string& body, unsigned version);
// 409 with the grab's error, 507 with the store's refusal, else the frame's record with its
// reference as JSON.
HttpResponse grabAnswer(Pictures& pictures, apps::Movie::Frame frame, unsigned version);
// 404, or the bytes with their type, "nosniff" and a policy that lets a stored SVG do nothing.
HttpResponse fetchAnswer(Pictures& pictures, const std::string& id, unsigned version);

}  // namespace fz
