// What the engine's sound code needs beside the engine header: the mixer and
// the decoders whose types the engine object names only by their tags.
#pragma once

#include "engine/MorvaneLabel.h"
#include "sound/Mp3Stream.h"
#include "sound/MusicHooks.h"
#include "sound/OggStream.h"

#include <SDL/SDL_mixer.h>

static_assert(EV_STREAM_END == MUSIC_STREAM_END_EVENT, "the music hooks report the end as the engine's event");
