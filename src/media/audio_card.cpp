/*
 * Builds the ffmpeg filter graph for a sound file's card. The sound is split: one copy leaves as
 * [a], and the other feeds a constant-Q spectrum that is mirrored, scaled to the frame, blurred
 * and laid over input 1. With a cover input, the cover is scaled into a 300-pixel box and overlaid
 * at the left, and the texts start at x 460; without one, the texts are centred. The name and
 * artist are cut to length, sized with fitFontSize and drawn from files made by textFile, whose
 * paths collect in the result's tempFiles.
 */
#include "media/audio_card.h"

#include <fmt/format.h>

#include "media/card_font.h"
#include "media/card_text.h"
#include "media/filter_text.h"
#include "media/temp_file.h"

namespace fz {
namespace {

// The frame size; the spectrum is scaled to exactly this, so its overlay covers all of input 1.
constexpr int kWidth = 1280;
constexpr int kHeight = 720;
// The cover box and its corner. 120 + 300 leaves a 40-pixel gap before the texts at x 460, and 210
// + 300 / 2 = 360 centres the box in the 720 rows.
constexpr int kCoverSize = 300;
constexpr int kCoverX = 120;
constexpr int kCoverY = 210;
constexpr size_t kLongestName = 60;    // code points
constexpr size_t kLongestArtist = 70;  // code points

// A tiny constant-Q spectrum of what is heard, mirrored dimly below itself, blown up to the
// whole frame and blurred into a glow.
constexpr const char* kSpectrum =
    "showcqt=s=128x36:fps=30:bar_h=36:sono_h=0:axis=0:basefreq=80:endfreq=6000:bar_v=7:bar_g=1.5:"
    "attack=0.7:cscheme=0.06|0.5|0.3|0.06|0.42|0.4";

std::string spectrumPart() {
  return fmt::format(
      "[{}]{},format=rgb24,gblur=sigma=1.6,lagfun=decay=0.975,split[up][down];"
      "[down]vflip,lagfun=decay=0.985,colorchannelmixer=rr=0.45:gg=0.45:bb=0.45,gblur=sigma=2.5["
      "reflection];[up][reflection]vstack,scale={}:{}:flags=bicubic,gblur=sigma=10[{}]",
      "heard", kSpectrum, kWidth, kHeight, "spectrum");
}

// The path joins tempFiles only when textFile returns one; an empty result is passed on as it is.
std::string textFileOrNone(const std::string& text, std::vector<std::string>& tempFiles) {
  std::string file = textFile(text);
  if (!file.empty()) tempFiles.push_back(file);
  return file;
}

}  // namespace

AudioCardGraph audioCard(const std::string& title, const std::string& artist,
                         const std::string& fallback, int coverInput, const std::string& soundInput,
                         const std::string& extraFilters) {
  AudioCardGraph card;
  bool cover = coverInput >= 0;
  // An empty title falls back to the given name. Names beyond 60 code points and artists beyond 70
  // end in an ellipsis.
  std::string name = cutText(title.empty() ? fallback : title, kLongestName);
  std::string by = cutText(artist, kLongestArtist);

  // Without a cover, 1040 centred pixels leave 120 on each side. With one, 460 + 700 = 1160 leaves
  // the same 120-pixel right margin as the cover's left one.
  int textWidth = cover ? 700 : 1040;
  // A 20-code-point name gets 700 / (0.6 × 20) ≈ 58.3, which is capped at 56.
  int nameSize = fitFontSize(textWidth, codePoints(name), 28, 56);
  int artistSize = fitFontSize(textWidth, codePoints(by), 24, 36);

  std::string nameFile = textFileOrNone(name, card.tempFiles);
  // An empty artist makes no file and, further down, no second drawtext.
  std::string artistFile = by.empty() ? "" : textFileOrNone(by, card.tempFiles);
  std::string x = cover ? "460" : "(w-tw)/2";

  // Reads [soundInput], runs the extra filters when given, then splits the sound. "0:a:0" with
  // "volume=2" gives "[0:a:0]volume=2,asplit[a][heard]".
  std::string sound = "[" + soundInput + "]";
  if (!extraFilters.empty()) sound += extraFilters + ",";
  sound += "asplit[a][heard]";
  // The overlay onto input 1's picture is left unlabelled, so each later filter is appended after
  // a comma.
  std::string background = sound + ";" + spectrumPart() + ";[1:v][spectrum]overlay=0:0";

  std::string& graph = card.filter;
  // The cover chain comes first so that [cover] exists; the background is then labelled [card] so
  // that the cover can be laid over it.
  if (cover) {
    graph = fmt::format(
        "[{}:v]scale={}:{}:force_original_aspect_ratio=decrease:force_divisible_by=2,setsar=1["
        "cover];",
        coverInput, kCoverSize, kCoverSize);
    graph += background;
    graph += fmt::format("[card];[card][cover]overlay={}:{}", kCoverX, kCoverY);
  } else {
    graph = background;
  }
  // The name's top is at 310 with a cover and 280 without. The artist sits at nameSize + 325 or +
  // 295, which is 15 pixels below the name's bottom; a size-56 name with a cover puts the artist
  // at 381.
  graph += fmt::format(
      ",drawtext=fontfile={}:textfile='{}':expansion=none:fontcolor=white:fontsize={}:x={}:y={}",
      cardFont(), filterPath(nameFile), nameSize, x, cover ? 310 : 280);
  if (!by.empty()) {
    graph += fmt::format(
        ",drawtext=fontfile={}:textfile='{}':expansion=none:fontcolor=0x8e8e93:fontsize={}:x={}:"
        "y={}",
        cardFont(), filterPath(artistFile), artistSize, x, nameSize + (cover ? 325 : 295));
  }
  return card;
}

}  // namespace fz
