/*
 * Builds ffmpeg argument lists for the encoder's text cards. iconCard turns each CardLine into a
 * drawtext filter and chains them with commas. Its inputs are a black lavfi colour source, a
 * silent stereo source and, when given, a looping picture. With the picture, a filter_complex
 * overlays it near the top and maps [v] and the silence; without it, a plain -vf applies the text.
 * countdownCommand and documentCommand only fill in lines, and the encodingArgs tail ends every
 * command.
 */
#include "media/cards.h"

#include <fmt/format.h>

#include "media/card_font.h"
#include "media/card_text.h"
#include "media/filter_text.h"
#include "media/temp_file.h"

namespace fz {
namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr size_t kLongestTitle = 48;  // code points; longer titles end in "…"
constexpr int kTitleWidth = 1152;     // pixels a title may fill
constexpr const char* kGreen = "0x00ff00";
constexpr const char* kGrey = "0x8e8e93";

std::string join(const std::vector<std::string>& parts, const char* separator) {
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += separator;
    out += parts[i];
  }
  return out;
}

// The drawing filter of one line; a text that is not literal goes through a new text file,
// which joins the temporary files.
std::string drawLine(const CardLine& line, std::vector<std::string>& tempFiles) {
  std::string text;
  if (line.literal) {
    text = fmt::format("text='{}'", line.text);
  } else {
    std::string file = textFile(line.text);
    if (!file.empty()) tempFiles.push_back(file);
    text = fmt::format("textfile='{}':expansion=none", filterPath(file));
  }
  // Each line is centred by (w-tw)/2, where tw is the drawn text's width; y is passed through as
  // an expression.
  return fmt::format("drawtext=fontfile={}:{}:fontcolor={}:fontsize={}:x=(w-tw)/2:y={}", cardFont(),
                     text, line.color, line.size, line.y);
}

}  // namespace

StreamCommand iconCard(const std::string& picture, const std::vector<CardLine>& lines, int seconds,
                       const Encoding& encoding) {
  StreamCommand command;
  std::vector<std::string> filters;
  for (const CardLine& line : lines)
    filters.push_back(drawLine(line, command.tempFiles));

  // With 0 seconds the colour source has no duration, so the card runs until the process is
  // stopped.
  std::string length = seconds > 0 ? fmt::format(":d={}", seconds) : "";
  std::vector<std::string>& args = command.args;
  // -re paces both lavfi sources in real time for the live stream. Input 0 is the picture and
  // input 1 the silence.
  args = {"-re",
          "-f",
          "lavfi",
          "-i",
          fmt::format("color=c=black:s={}x{}:r=30{}", kWidth, kHeight, length),
          "-re",
          "-f",
          "lavfi",
          "-i",
          "anullsrc=r=48000:cl=stereo"};
  if (!picture.empty()) {
    command.tempFiles.push_back(picture);
    // The picture becomes input 2, looped at 30 frames a second so the overlay has a frame at
    // every moment.
    args.insert(args.end(), {"-loop", "1", "-framerate", "30", "-i", picture});
  }
  // Placed after the inputs, -t limits the output, which bounds the otherwise endless looped
  // picture.
  if (seconds > 0) args.insert(args.end(), {"-t", std::to_string(seconds)});
  if (!picture.empty()) {
    // The icon is scaled to 128 × 128 and centred 24 pixels from the top, and the text filters
    // then run on the result; 1:a takes the silence as the sound.
    args.insert(args.end(), {"-filter_complex",
                             "[2:v]scale=128:128[icon];[0:v][icon]overlay=(W-w)/2:24," +
                                 join(filters, ",") + "[v]",
                             "-map", "[v]", "-map", "1:a"});
  } else {
    // Without a picture, ffmpeg's default mapping picks the colour video and the silence.
    args.insert(args.end(), {"-vf", join(filters, ",")});
  }
  std::vector<std::string> tail = encodingArgs(encoding);
  args.insert(args.end(), tail.begin(), tail.end());
  return command;
}

StreamCommand countdownCommand(int seconds, const std::string& title, const Encoding& encoding) {
  // Titles over 48 code points end in an ellipsis. A 16-character title already reaches 1152 /
  // (0.6 × 16) = 120, which is capped at 72.
  std::string shown = cutText(title, kLongestTitle);
  int size = fitFontSize(kTitleWidth, codePoints(shown), 32, 72);
  std::vector<CardLine> lines = {
      {"> up next", kGreen, 40, "h/2-190", true},
      {shown, "white", size, "h/2-110", false},
      {fmt::format("%{{eif\\:max(1\\,ceil({}-t))\\:d}}", seconds), kGreen, 200, "h/2+10", true},
  };
  // When iconFile returns empty, the card is built without a picture.
  return iconCard(iconFile(), lines, seconds, encoding);
}

StreamCommand documentCommand(const std::string& kind, const std::string& title,
                              const Encoding& encoding) {
  bool database = kind == "db";
  std::string shown = cutText(title, kLongestTitle);
  int size = fitFontSize(kTitleWidth, codePoints(shown), 32, 64);
  std::vector<CardLine> lines = {
      {database ? "> looking through the data together" : "> reading together", kGreen, 40,
       "h/2-120", true},
      {shown, "white", size, "h/2-40", false},
      {database ? "the tables are on the Fizzmoot page" : "the pages are on the Fizzmoot page",
       kGrey, 28, "h/2+80", true},
  };
  // No picture and 0 seconds: the document card stays until stopped.
  return iconCard("", lines, 0, encoding);
}

}  // namespace fz
