/*
 * Starts SDL audio, then the mixer; a failed open copies the error text before cleanup and leaves
 * running any audio subsystem that was already up beforehand.
 */
#include "sound/AudioDevice.h"

#include <SDL/SDL.h>
#include <SDL/SDL_mixer.h>

namespace sound {

bool openMixerDevice(int rate, std::string* error)
{
    const bool started_here = !SDL_WasInit(SDL_INIT_AUDIO);
    if (started_here && SDL_InitSubSystem(SDL_INIT_AUDIO) < 0) {
        if (error) *error = SDL_GetError();
        return false;
    }
    if (Mix_OpenAudio(rate, AUDIO_S16LSB, 2, 4096) == 0) return true;
    if (error) *error = SDL_GetError();
    if (started_here) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return false;
}

}  // namespace sound
