// The whole decoration engine in one include.
#pragma once

#include "glypher/DecorationState.hpp"
#include "glypher/Drawings.hpp"
#include "glypher/Random.hpp"
#include "glypher/Smileys.hpp"
#include "glypher/Text.hpp"
#include "glypher/Translators.hpp"
#include "glypher/Waves.hpp"
