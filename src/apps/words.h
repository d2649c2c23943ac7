// The games' words: the English dictionary with its word test, and the common nouns.
#pragma once

#include "apps/dictionary.h"
#include "apps/nouns.h"
