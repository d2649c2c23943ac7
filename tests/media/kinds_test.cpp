/*
 * Checks how media/kinds.h reads a path. It splits the path into extension, stem and base name,
 * sorts the file into a kind with a shareable flag by its extension, and picks text formats and
 * subtitle handling. Each case streams its path or codec into the failure message, so a failing
 * row can be told apart.
 */
#include "media/kinds.h"

#include <gtest/gtest.h>

namespace fz {
namespace {

TEST(Kinds, ExtensionStemAndBaseName) {
  struct Case {
    const char* path;
    const char* ext;
    const char* stem;
    const char* base;
  };
  // The extension keeps its dot and is lower-cased, while stem and base keep their case. Only the
  // last dot counts, and a dot in a folder name is ignored. A leading dot makes the whole name the
  // extension. A trailing slash is dropped before splitting, and "/" stays itself as stem and
  // base.
  for (const Case& c : std::initializer_list<Case>{
           {"/a/b/Movie.MKV", ".mkv", "Movie", "Movie.MKV"},
           {"movie.tar.gz", ".gz", "movie.tar", "movie.tar.gz"},
           {"/a.b/noext", "", "noext", "noext"},
           {"/a/.hidden", ".hidden", "", ".hidden"},
           {"/a/trailing.", ".", "trailing", "trailing."},
           {"/a/dir.d/", "", "dir.d", "dir.d"},
           {"plain", "", "plain", "plain"},
           {"", "", "", ""},
           {"/", "", "/", "/"},
       }) {
    EXPECT_EQ(ext(c.path), c.ext) << c.path;
    EXPECT_EQ(stem(c.path), c.stem) << c.path;
    EXPECT_EQ(baseName(c.path), c.base) << c.path;
  }
}

TEST(Kinds, KindAndShareableByExtension) {
  struct Case {
    const char* path;
    const char* kind;
    bool shareable;
  };
  // Extensions match in any case. An unknown or missing extension still gets kind "video" but is
  // not shareable, so kindOf alone can't tell a usable file.
  for (const Case& c : std::initializer_list<Case>{
           {"x.mkv", "video", true},
           {"x.DVR-MS", "video", true},
           {"x.mqv", "video", true},
           {"x.mp3", "audio", true},
           {"x.8svx", "audio", true},
           {"x.BWF", "audio", true},
           {"x.pdf", "pdf", true},
           {"x.sqlite3", "db", true},
           {"x.db3", "db", true},
           {"x.docx", "text", true},
           {"x.txt", "text", true},
           {"x.tsv", "text", true},
           {"x.srt", "video", false},
           {"x.exe", "video", false},
           {"noext", "video", false},
       }) {
    EXPECT_EQ(kindOf(c.path), c.kind) << c.path;
    EXPECT_EQ(shareable(c.path), c.shareable) << c.path;
  }
}

TEST(Kinds, TextFormatsSubtitleFilesAndCodecs) {
  EXPECT_EQ(textFormat("a.htm"), "html");
  EXPECT_EQ(textFormat("a.TXT"), "markdown");
  EXPECT_EQ(textFormat("a.wiki"), "mediawiki");
  EXPECT_EQ(textFormat("a.typ"), "typst");
  EXPECT_EQ(textFormat("a.mkv"), "");

  for (const char* path : {"a.srt", "a.VTT", "a.ass", "a.ssa"})
    EXPECT_TRUE(isSubtitleFile(path));
  // A bare "srt" has no dot, so it has no extension and is not a subtitle file.
  for (const char* path : {"a.sub", "a.idx", "srt"})
    EXPECT_FALSE(isSubtitleFile(path));

  for (const char* codec : {"subrip", "srt", "ass", "ssa", "mov_text", "webvtt", "text"})
    EXPECT_TRUE(isTextSubtitleCodec(codec)) << codec;
  // Codec names must match exactly, so upper-case "SUBRIP" and an empty name both fail.
  for (const char* codec : {"hdmv_pgs_subtitle", "dvd_subtitle", "dvb_subtitle", "SUBRIP", ""})
    EXPECT_FALSE(isTextSubtitleCodec(codec)) << codec;
}

}  // namespace
}  // namespace fz
