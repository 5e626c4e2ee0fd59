// The mixer's music hooks for streamed Ogg and MP3 music. They run on SDL's
// audio thread and reach the engine only through one event.
#ifndef MORVANE_SOUND_MUSICHOOKS_H
#define MORVANE_SOUND_MUSICHOOKS_H

#include "SDL.h"

// The event type pushed when streamed music has ended; the engine's
// EV_STREAM_END must equal it.
constexpr Uint8 MUSIC_STREAM_END_EVENT = SDL_USEREVENT + 1;

// userdata: the MusicStruct of the Ogg music. Writes converted samples at the
// music volume; pushes MUSIC_STREAM_END_EVENT once when nothing is left.
void oggcallback(void* userdata, Uint8* stream, int len);
// userdata: the MAD_WRAPPER of the MP3 music. Mixes it in; pushes
// MUSIC_STREAM_END_EVENT when it has ended (once: the stream stops itself).
void mp3callback(void* userdata, Uint8* stream, int len);

#endif
