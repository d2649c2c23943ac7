/*
 * Holds a fixed list of simple English nouns as one raw text and splits it into words on first
 * use. nouns returns that list, built once in a function-local static, whose initialization C++
 * makes thread-safe. The string_views point into the constant text, which lives for the whole
 * program, so they stay valid for as long as the list is used. The words keep the order of the
 * text, which is alphabetical.
 */
#include "apps/nouns.h"

#include <algorithm>

namespace fz::apps {
namespace {

constexpr std::string_view kNounText = R"(
airplane alligator anchor angel ant apple arm arrow astronaut avocado axe baby backpack
badge bag bagel ball balloon banana band bandage bank barn basket bat bath beach beak bean
bear beard bed bee beetle bell belt bench bicycle bird blanket boat bone book boot bottle
bow bowl box bracelet brain branch bread brick bridge broom brush bubble bucket bug
building bus butter butterfly button cactus cake calendar camel camera camp candle candy
cannon canoe cap car card carpet carrot castle cat cave chain chair cheese cherry chess
chicken chimney church circus city clock cloud clown coat coconut coffee coin comb comet
compass computer cookie corn couch cow crab crayon crown cup curtain dentist desert desk
diamond dice dinosaur doctor dog doll dolphin donut door dragon drawer dress drum duck
eagle ear earth egg elbow elephant engine envelope eye face fan farm feather fence finger
fire fireworks fish flag flashlight flower flute fly foot football forest fork fountain
fox frog garden gate ghost giant giraffe glass glasses globe glove goat gold grape grass
guitar hair hammer hand hat heart helicopter helmet hippo hole honey hook horn horse hose
hospital hotel house ice igloo island jacket jail jam jellyfish jet jewel juice kangaroo
key king kitchen kite knee knife knight ladder lake lamp leaf leg lemon library light
lighthouse lion lips lizard lobster lock log magnet mail map mask match medal mermaid
microphone milk mirror money monkey monster moon moose mountain mouse moustache mouth mud
mushroom music nail necklace nest net newspaper night nose notebook nurse ocean octopus
onion orange owl paint palace pan panda paper parachute park parrot party pea peach peanut
pear pen pencil penguin piano picnic pie pig pillow pilot pin pineapple pipe pirate pizza
plane planet plant plate pocket police pond popcorn post potato present prince princess
pumpkin puppet purse pyramid queen rabbit raccoon radio rain rainbow rake rat ring river
road robot rock rocket roof rope rose ruler sail salt sand sandwich saw scarf school
scissors scorpion sea seal shadow shark sheep shell ship shirt shoe shovel skeleton ski
skirt skull skunk sled slide snail snake snow snowman soap sock soup spider spoon squirrel
stadium stamp star station statue stick stone storm stove strawberry street submarine
sugar sun sunflower swan sweater swing sword table tail taxi tea teacher teeth telephone
telescope television tennis tent tiger toast toe toilet tomato tongue tooth toothbrush
torch tower tractor train tree triangle truck trumpet tunnel turkey turtle umbrella
unicorn vampire vase violin volcano wagon wall wallet watch water waterfall wave whale
wheel whistle window wing witch wizard wolf worm yacht zebra zipper zoo
)";

// Splits on spaces and newlines only. Runs of blanks, and the text's leading and trailing
// newlines, give no empty words.
std::vector<std::string_view> splitAtBlanks(std::string_view text) {
  std::vector<std::string_view> words;
  size_t at = 0;
  while (true) {
    // Example: for " ant bee\n", at moves to 1 and "ant" ends at 4; then at moves to 5 and "bee"
    // ends at 8; then no word is left and the list is returned.
    at = text.find_first_not_of(" \n", at);
    if (at == std::string_view::npos) return words;
    // find_first_of gives npos for a last word with no blank after it; min turns that into size(),
    // so the word runs to the end of the text.
    size_t end = std::min(text.find_first_of(" \n", at), text.size());
    words.push_back(text.substr(at, end - at));
    at = end;
  }
}

}  // namespace

const std::vector<std::string_view>& nouns() {
  // Built on the first call only; every later call returns the same vector.
  static const std::vector<std::string_view> list = splitAtBlanks(kNounText);
  return list;
}

}  // namespace fz::apps
