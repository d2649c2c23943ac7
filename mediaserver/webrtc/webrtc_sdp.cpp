/*
 * Parses browser SDP offers into Offer structures, picks H.264 and Opus codecs from them, and
 * writes the matching answer. parseOffer walks the text line by line and keeps a pointer to the
 * latest m= section. Each a= line attaches to that section, or to the session when no m= line has
 * been seen yet. Session-level ICE credentials, fingerprint and setup fall back to the first media
 * section that has them. chooseH264 and chooseOpus each read one parsed section and return a
 * ChosenCodec, which buildAnswer takes through AnswerParams to write answered or rejected sections
 * in offer order. parseSdpFrag and fmtpParam are smaller readers for trickle-ICE bodies and fmtp
 * parameter lists.
 */
#include "mediaserver/webrtc/webrtc_sdp.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>

namespace fz::mediaserver::webrtc {
namespace {

// Strips spaces and tabs at both ends and a trailing CR, so CRLF lines parse like LF ones.
std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// Accepts only a view that is wholly a decimal int; "12a", an empty view or an out-of-range value
// give nullopt.
std::optional<int> toInt(std::string_view s) {
  int value = 0;
  auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (error != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return value;
}

// Empty pieces are dropped, so "a;;b;" yields "a" and "b"; the loop runs up to at == size to catch
// the last piece.
std::vector<std::string_view> split(std::string_view s, char by) {
  std::vector<std::string_view> parts;
  size_t at = 0;
  while (at <= s.size()) {
    size_t next = s.find(by, at);
    if (next == std::string_view::npos) next = s.size();
    if (next > at) parts.push_back(s.substr(at, next - at));
    at = next + 1;
  }
  return parts;
}

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// The pointer aims into media.codecs and stays valid only until that vector grows.
OfferCodec* codecFor(OfferMedia& media, int payloadType) {
  for (auto& codec : media.codecs)
    if (codec.payloadType == payloadType) return &codec;
  return nullptr;
}

// A token is 1 to 256 printable ASCII characters with no spaces or control characters.
bool validToken(std::string_view s) {
  if (s.empty() || s.size() > 256) return false;
  for (char c : s)
    if (static_cast<unsigned char>(c) <= ' ' || static_cast<unsigned char>(c) >= 127) return false;
  return true;
}

}  // namespace

// Keys are compared without regard to case and the first match wins; parts without '=' are
// skipped, and the value comes back trimmed but otherwise as written.
std::optional<std::string> fmtpParam(std::string_view fmtp, std::string_view key) {
  for (auto part : split(fmtp, ';')) {
    part = trim(part);
    size_t eq = part.find('=');
    if (eq == std::string_view::npos) continue;
    if (lower(trim(part.substr(0, eq))) == lower(key)) return std::string(trim(part.substr(eq + 1)));
  }
  return std::nullopt;
}

std::string parseOffer(std::string_view text, Offer& out) {
  // Resetting out first means no values remain from an earlier call; on an error it holds whatever
  // was parsed up to that point.
  out = Offer{};
  if (text.size() > Offer::kMaxBytes) return "the offer is too large";
  if (!text.starts_with("v=0")) return "the offer is not a session description";
  OfferMedia* media = nullptr;
  size_t codecs = 0;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = trim(text.substr(at, end - at));
    at = end + 1;
    // Blank lines are skipped; any other line not shaped like "x=..." rejects the whole offer.
    if (line.size() < 2 || line[1] != '=') {
      if (line.empty()) continue;
      return "the offer has a malformed line";
    }
    char kind = line[0];
    std::string_view value = line.substr(2);
    // The fields are kind, port, protocol and formats, and the port is ignored; "video 9
    // UDP/TLS/RTP/SAVPF 96 97" gives formatText "96 97" and formats {96, 97}.
    if (kind == 'm') {
      if (out.media.size() >= Offer::kMaxMedia) return "the offer has too many media sections";
      auto parts = split(value, ' ');
      if (parts.size() < 3) return "the offer has a malformed m= line";
      OfferMedia next;
      next.kind = std::string(parts[0]);
      next.protocol = std::string(parts[2]);
      for (size_t i = 3; i < parts.size(); ++i) {
        if (i > 3) next.formatText += ' ';
        next.formatText += std::string(parts[i]);
        auto pt = toInt(parts[i]);
        if (pt && *pt >= 0 && *pt < 128) next.formats.push_back(*pt);
      }
      out.media.push_back(std::move(next));
      // Taken again after each push_back, since the vector may have moved its elements.
      media = &out.media.back();
      continue;
    }
    if (kind != 'a') continue;
    size_t colon = value.find(':');
    std::string_view name = value.substr(0, colon);
    // Attributes without a value, such as a=rtcp-mux, get an empty rest.
    std::string_view rest = colon == std::string_view::npos ? "" : value.substr(colon + 1);
    // Writes the value to the current media section, or to the session field before any m= line.
    auto setOn = [&](std::string& sessionField, std::string OfferMedia::*mediaField) {
      if (media) media->*mediaField = std::string(rest);
      else sessionField = std::string(rest);
    };
    if (name == "ice-ufrag") setOn(out.iceUfrag, &OfferMedia::iceUfrag);
    else if (name == "ice-pwd") setOn(out.icePwd, &OfferMedia::icePwd);
    else if (name == "fingerprint") setOn(out.fingerprint, &OfferMedia::fingerprint);
    else if (name == "setup") setOn(out.setup, &OfferMedia::setup);
    else if (name == "candidate") {
      // Each list keeps at most 64 candidates; extra ones are dropped without an error.
      auto& list = media ? media->candidates : out.candidates;
      if (list.size() < 64) list.emplace_back(rest);
    } else if (!media) {
      continue;
    } else if (name == "mid") {
      media->mid = std::string(rest);
    } else if (name == "rtcp-mux") {
      media->rtcpMux = true;
    } else if (name == "sendrecv" || name == "sendonly" || name == "recvonly" || name == "inactive") {
      media->direction = std::string(name);
    } else if (name == "rtpmap" || name == "fmtp" || name == "rtcp-fb") {
      // These lines start with the payload type and a space; malformed or out-of-range ones are
      // skipped rather than refused.
      size_t space = rest.find(' ');
      if (space == std::string_view::npos) continue;
      auto pt = toInt(rest.substr(0, space));
      if (!pt || *pt < 0 || *pt >= 128) continue;
      std::string_view tail = trim(rest.substr(space + 1));
      OfferCodec* codec = codecFor(*media, *pt);
      if (!codec) {
        // codecs counts distinct payload types across all sections, so kMaxCodecs bounds the whole
        // offer; a codec is created here even if its type is absent from the m= line.
        if (++codecs > Offer::kMaxCodecs) return "the offer has too many codecs";
        OfferCodec added;
        added.payloadType = *pt;
        media->codecs.push_back(std::move(added));
        codec = &media->codecs.back();
      }
      if (name == "rtpmap") {
        // "opus/48000/2" gives name opus, clock rate 48000 and 2 channels; a non-numeric rate
        // becomes 0, and channels stay 1 unless given.
        auto parts = split(tail, '/');
        if (parts.size() < 2) continue;
        codec->name = std::string(parts[0]);
        codec->clockRate = static_cast<uint32_t>(toInt(parts[1]).value_or(0));
        if (parts.size() > 2) codec->channels = toInt(parts[2]).value_or(1);
      } else if (name == "fmtp") {
        codec->fmtp = std::string(tail);
      } else if (codec->feedback.size() < 16) {
        codec->feedback.emplace_back(tail);
      }
    }
  }
  if (out.media.empty()) return "the offer has no media";
  for (auto& m : out.media) {
    // A session-level value, once set, is never overwritten by a media section's.
    if (out.iceUfrag.empty() && !m.iceUfrag.empty()) out.iceUfrag = m.iceUfrag;
    if (out.icePwd.empty() && !m.icePwd.empty()) out.icePwd = m.icePwd;
    if (out.fingerprint.empty() && !m.fingerprint.empty()) out.fingerprint = m.fingerprint;
    if (out.setup.empty() && !m.setup.empty()) out.setup = m.setup;
  }
  // The password needs at least 22 characters besides being a valid token.
  if (!validToken(out.iceUfrag) || out.icePwd.size() < 22 || !validToken(out.icePwd))
    return "the offer lacks ICE credentials";
  if (out.fingerprint.empty()) return "the offer lacks a DTLS fingerprint";
  // The answer always takes the passive role, so any other setup value, including none, is
  // accepted.
  if (out.setup == "passive") return "the offer asks us to be the DTLS client";
  return "";
}

namespace {

bool hasFeedback(const OfferCodec& codec, std::string_view fb) {
  return std::find(codec.feedback.begin(), codec.feedback.end(), fb) != codec.feedback.end();
}

bool listed(const OfferMedia& media, int pt) {
  return std::find(media.formats.begin(), media.formats.end(), pt) != media.formats.end();
}

}  // namespace

// mediaIndex must be a valid index into offer.media; it is not checked. A codec qualifies when it
// is listed H264/90000 with packetization-mode 1 (a missing mode counts as 0) and a six-digit hex
// profile-level-id (42001f when missing).
std::optional<ChosenCodec> chooseH264(const Offer& offer, int mediaIndex, uint8_t profileIdc) {
  const OfferMedia& media = offer.media[mediaIndex];
  const OfferCodec* best = nullptr;
  int bestScore = -1;
  for (const auto& codec : media.codecs) {
    if (lower(codec.name) != "h264" || codec.clockRate != 90000 || !listed(media, codec.payloadType))
      continue;
    if (fmtpParam(codec.fmtp, "packetization-mode").value_or("0") != "1") continue;
    std::string profile = lower(fmtpParam(codec.fmtp, "profile-level-id").value_or("42001f"));
    if (profile.size() != 6) continue;
    int idc = 0;
    // profile_idc is the first two hex digits; "4d001f" gives 0x4d.
    auto [end, error] = std::from_chars(profile.data(), profile.data() + 2, idc, 16);
    if (error != std::errc() || end != profile.data() + 2) continue;
    int score = 0;
    // Score 3 for an exact profile_idc, 2 for a 42e0 prefix, 1 otherwise; the strict > below keeps
    // the first codec among equal scores.
    if (idc == profileIdc) score = 3;
    else if (profile.substr(0, 4) == "42e0") score = 2;
    else score = 1;
    if (score > bestScore) {
      bestScore = score;
      best = &codec;
    }
  }
  if (!best) return std::nullopt;
  ChosenCodec chosen;
  chosen.mediaIndex = mediaIndex;
  chosen.payloadType = best->payloadType;
  chosen.name = best->name;
  chosen.clockRate = 90000;
  std::string profile = lower(fmtpParam(best->fmtp, "profile-level-id").value_or("42e01f"));
  // A score below 2 is answered with 42e01f instead of the offered profile; otherwise the offered
  // one is echoed in lowercase.
  if (bestScore < 2) profile = "42e01f";
  chosen.fmtp = fmt::format("level-asymmetry-allowed=1;packetization-mode=1;profile-level-id={}",
                            profile);
  // NACK is answered only when the codec lists the exact feedback value "nack".
  chosen.nack = hasFeedback(*best, "nack");
  return chosen;
}

// Takes the first listed opus/48000 codec and always answers it as stereo with a fixed fmtp,
// whatever the offer asked.
std::optional<ChosenCodec> chooseOpus(const Offer& offer, int mediaIndex) {
  const OfferMedia& media = offer.media[mediaIndex];
  for (const auto& codec : media.codecs) {
    if (lower(codec.name) != "opus" || codec.clockRate != 48000 || !listed(media, codec.payloadType))
      continue;
    ChosenCodec chosen;
    chosen.mediaIndex = mediaIndex;
    chosen.payloadType = codec.payloadType;
    chosen.name = codec.name;
    chosen.clockRate = 48000;
    chosen.channels = 2;
    chosen.fmtp = "minptime=10;useinbandfec=1;stereo=1;sprop-stereo=1";
    chosen.nack = hasFeedback(codec, "nack");
    return chosen;
  }
  return std::nullopt;
}

std::string buildAnswer(const Offer& offer, const AnswerParams& p) {
  std::string bundle;
  for (size_t i = 0; i < offer.media.size(); ++i) {
    // BUNDLE lists the mids of the answered sections in offer order.
    bool used = (p.video && p.video->mediaIndex == int(i)) || (p.audio && p.audio->mediaIndex == int(i));
    if (used) bundle += " " + offer.media[i].mid;
  }
  // The origin session id mixes both SSRCs: videoSsrc 5 and audioSsrc 1 give 5 ^ (1 << 20) =
  // 1048581.
  std::string out = fmt::format(
      "v=0\r\no=- {} 2 IN IP4 127.0.0.1\r\ns=-\r\nt=0 0\r\na=ice-lite\r\n"
      "a=group:BUNDLE{}\r\na=msid-semantic: WMS fizzmoot\r\n",
      p.videoSsrc ^ (uint64_t(p.audioSsrc) << 20), bundle);
  bool first = true;
  for (size_t i = 0; i < offer.media.size(); ++i) {
    const OfferMedia& m = offer.media[i];
    const ChosenCodec* codec = nullptr;
    uint32_t ssrc = 0;
    if (p.video && p.video->mediaIndex == int(i)) {
      codec = &*p.video;
      ssrc = p.videoSsrc;
    } else if (p.audio && p.audio->mediaIndex == int(i)) {
      codec = &*p.audio;
      ssrc = p.audioSsrc;
    }
    // Sections with no chosen codec are rejected with port 0 and keep their offered formats, or
    // "0" when there were none.
    if (!codec) {
      // Rejected: port 0, the offered formats kept as they were.
      out += fmt::format("m={} 0 {} {}\r\nc=IN IP4 0.0.0.0\r\n", m.kind, m.protocol,
                         m.formatText.empty() ? "0" : m.formatText);
      if (!m.mid.empty()) out += fmt::format("a=mid:{}\r\n", m.mid);
      out += "a=inactive\r\n";
      continue;
    }
    // Port 9 with the single chosen payload type; the real address comes through ICE candidates.
    out += fmt::format("m={} 9 UDP/TLS/RTP/SAVPF {}\r\nc=IN IP4 0.0.0.0\r\n", m.kind,
                       codec->payloadType);
    out += fmt::format("a=mid:{}\r\n", m.mid);
    out += fmt::format("a=ice-ufrag:{}\r\na=ice-pwd:{}\r\n", p.iceUfrag, p.icePwd);
    out += fmt::format("a=fingerprint:{}\r\na=setup:passive\r\n", p.fingerprint);
    out += "a=rtcp-mux\r\n";
    // The direction follows AnswerParams.sending alone, not the offer's direction.
    out += p.sending ? "a=sendonly\r\n" : "a=recvonly\r\n";
    // The channel count appears in rtpmap only when above 1, as Opus needs.
    if (codec->channels > 1)
      out += fmt::format("a=rtpmap:{} {}/{}/{}\r\n", codec->payloadType, codec->name,
                         codec->clockRate, codec->channels);
    else
      out += fmt::format("a=rtpmap:{} {}/{}\r\n", codec->payloadType, codec->name, codec->clockRate);
    out += fmt::format("a=fmtp:{} {}\r\n", codec->payloadType, codec->fmtp);
    // Video adds PLI and FIR feedback on top of NACK; audio gets NACK only.
    if (codec->nack) {
      out += fmt::format("a=rtcp-fb:{} nack\r\n", codec->payloadType);
      if (m.kind == "video")
        out += fmt::format("a=rtcp-fb:{} nack pli\r\na=rtcp-fb:{} ccm fir\r\n", codec->payloadType,
                           codec->payloadType);
    }
    // msid and SSRC lines are written only when the server sends media.
    if (p.sending) {
      out += fmt::format("a=msid:fizzmoot {}\r\n", m.kind);
      out += fmt::format("a=ssrc:{} cname:{}\r\na=ssrc:{} msid:fizzmoot {}\r\n", ssrc, p.cname,
                         ssrc, m.kind);
    }
    // Candidates and end-of-candidates go only into the first answered section, which BUNDLE
    // shares with the rest.
    if (first) {
      for (const auto& candidate : p.candidates) out += fmt::format("a=candidate:{}\r\n", candidate);
      out += "a=end-of-candidates\r\n";
      first = false;
    }
  }
  return out;
}

// Fails only on oversize input; unknown lines are ignored, and an empty body gives an empty
// fragment.
std::optional<SdpFrag> parseSdpFrag(std::string_view text) {
  if (text.size() > Offer::kMaxBytes) return std::nullopt;
  SdpFrag frag;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = trim(text.substr(at, end - at));
    at = end + 1;
    if (line.starts_with("a=ice-ufrag:")) frag.iceUfrag = std::string(line.substr(12));
    else if (line.starts_with("a=ice-pwd:")) frag.icePwd = std::string(line.substr(10));
    else if (line.starts_with("a=candidate:") && frag.candidates.size() < 64)
      frag.candidates.emplace_back(line.substr(12));
  }
  return frag;
}

}  // namespace fz::mediaserver::webrtc
