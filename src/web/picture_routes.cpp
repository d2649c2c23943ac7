/*
 * Turns picture store results into HTTP answers: uploads and grabbed frames are stored through
 * Pictures::put and answered with their record as JSON, and a fetch returns the stored bytes with
 * headers that stop a browser from reading them as anything else.
 */
#include "web/picture_routes.h"

#include "store/pictures.h"
#include "store/sniff.h"
#include "web/json_text.h"
#include "web/router.h"

namespace fz {
namespace http = boost::beast::http;

namespace {

HttpResponse pictureJson(const apps::Picture& picture, unsigned version) {
  HttpResponse response{http::status::ok, version};
  writeJson(response, encodeJson(toJson(picture)));
  return response;
}

}  // namespace

HttpResponse uploadAnswer(Pictures& pictures, const std::string& body, unsigned version) {
  // The type given to the store comes from sniffing the body, and a non-empty store error decides
  // the refusal.
  Pictures::Put put = pictures.put(body, sniffImage(body));
  if (!put.error.empty())
    return textResponse(http::status::unsupported_media_type, put.error, version);
  return pictureJson(put.picture, version);
}

HttpResponse grabAnswer(Pictures& pictures, apps::Movie::Frame frame, unsigned version) {
  // A frame that carries an error is answered before anything is stored.
  if (!frame.error.empty()) return textResponse(http::status::conflict, frame.error, version);
  Pictures::Put put = pictures.put(frame.png, "image/png");
  if (!put.error.empty())
    return textResponse(http::status::insufficient_storage, put.error, version);
  // The stored picture's reference is copied onto the frame's own record, which is what the answer
  // encodes.
  frame.picture.Ref = put.picture.Ref;
  return pictureJson(frame.picture, version);
}

HttpResponse fetchAnswer(Pictures& pictures, const std::string& id, unsigned version) {
  std::optional<StoredPicture> found = pictures.get(id);
  if (!found) return notFound(version);
  HttpResponse response{http::status::ok, version};
  response.set(http::field::content_type, found->mime);
  response.set("X-Content-Type-Options", "nosniff");
  response.set("Content-Security-Policy", kPicturePolicy);
  // prepare_payload then sets Content-Length from the moved-in bytes.
  response.body() = std::move(found->bytes);
  response.prepare_payload();
  return response;
}

}  // namespace fz
