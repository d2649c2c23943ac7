// Small media files made with ffmpeg for tests.
#pragma once

#include <string>
#include <vector>

#include "util/process.h"

namespace fz::test {

// Runs ffmpeg with the arguments after "-y -loglevel error"; true when it made the file.
inline bool ffmpeg(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {"ffmpeg", "-y", "-loglevel", "error", "-nostdin"};
  argv.insert(argv.end(), args.begin(), args.end());
  Collected c = runCollected(argv, std::chrono::seconds(60));
  return c.status.success();
}

// A short movie with picture and sound.
inline bool makeMovie(const std::string& path, double seconds = 1) {
  std::string d = std::to_string(seconds);
  return ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=160x120:rate=10:duration=" + d, "-f", "lavfi",
                 "-i", "sine=frequency=440:duration=" + d, "-c:v", "libx264", "-preset",
                 "ultrafast", "-c:a", "aac", "-shortest", path});
}

// A short sound file.
inline bool makeSound(const std::string& path, double seconds = 1) {
  return ffmpeg(
      {"-f", "lavfi", "-i", "sine=frequency=440:duration=" + std::to_string(seconds), path});
}

// A sound file whose cover is a solid picture of the colour (an ffmpeg colour name).
inline bool makeSongWithCover(const std::string& path, const std::string& colour,
                              double seconds = 1) {
  return ffmpeg({"-f",
                 "lavfi",
                 "-i",
                 "sine=frequency=440:duration=" + std::to_string(seconds),
                 "-f",
                 "lavfi",
                 "-i",
                 "color=c=" + colour + ":s=256x256:d=1",
                 "-map",
                 "0:a",
                 "-map",
                 "1:v",
                 "-frames:v",
                 "1",
                 "-c:a",
                 "libmp3lame",
                 "-c:v",
                 "png",
                 "-disposition:v:0",
                 "attached_pic",
                 "-id3v2_version",
                 "3",
                 path});
}

// A movie whose picture is one solid colour (an ffmpeg colour name), with sound.
inline bool makeColourMovie(const std::string& path, const std::string& colour, double seconds) {
  std::string d = std::to_string(seconds);
  return ffmpeg({"-f", "lavfi", "-i", "color=c=" + colour + ":s=320x180:r=30:d=" + d, "-f", "lavfi",
                 "-i", "sine=frequency=330:duration=" + d, "-c:v", "libx264", "-preset",
                 "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest", path});
}

// A PDF with the given number of empty pages; its cross-reference table is left for the
// reader to rebuild, as damaged files often need.
inline std::string pdfWithPages(int pages) {
  std::string kids;
  std::string objects;
  for (int i = 0; i < pages; ++i) {
    int id = 3 + i;
    kids += std::to_string(id) + " 0 R ";
    objects += std::to_string(id) +
               " 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >> endobj\n";
  }
  return "%PDF-1.4\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
         "2 0 obj << /Type /Pages /Kids [" +
         kids + "] /Count " + std::to_string(pages) + " >> endobj\n" + objects +
         "trailer << /Root 1 0 R >>\n%%EOF\n";
}

}  // namespace fz::test
