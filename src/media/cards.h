// Cards the encoder draws instead of an item: the countdown before it and the still card of a
// document or database.
#pragma once

#include <string>
#include <vector>

#include "media/stream_command.h"

namespace fz {

// One centred line of text on a card.
struct CardLine {
  std::string text;
  std::string color;  // "white", or "0x" and six hexadecimal digits
  int size = 0;       // font size in pixels
  std::string y;      // the line's top, as an expression of the frame height h
  // The text stands in the filter as it is and may use ffmpeg's text expansion; otherwise
  // it is written to a temporary file and drawn without expansion, character for character.
  bool literal = false;
};

// A black 1280 × 720 card with the lines (and the picture scaled to 128 × 128 above them,
// when a path is given) over silence, lasting the seconds, or until stopped when 0. The
// picture becomes one of the command's temporary files.
StreamCommand iconCard(const std::string& picture, const std::vector<CardLine>& lines, int seconds,
                       const Encoding& encoding);

// "> up next", the title, and the whole seconds left, counting down for the seconds.
StreamCommand countdownCommand(int seconds, const std::string& title, const Encoding& encoding);

// The still card shown while guests read a document, or look through a database ("db").
StreamCommand documentCommand(const std::string& kind, const std::string& title,
                              const Encoding& encoding);

// A copy of the party icon in a new "fizzmoot-*.png" temporary file; empty when that fails.
std::string iconFile();

}  // namespace fz
