// Fading the music out before a script command stops or replaces it
// (`bgmfadeout`).
#include "sound/Sound.h"

#include <algorithm>

void MorvaneLabel::setMusicVolumeNow(int percent)
{
    percent = std::clamp(percent, 0, 100);
    // The hooks read these on the audio thread.
    SDL_LockAudio();
    if (music_struct) music_struct->volume = percent;
    if (mp3_sample) MAD_WRAPPER_setvolume(mp3_sample, percent);
    SDL_UnlockAudio();
    if (channel_samples[MIX_BGM_CHANNEL]) Mix_Volume(MIX_BGM_CHANNEL, mixVolume(percent));
    if (midi_info) Mix_VolumeMusic(mixVolume(percent));
}

void MorvaneLabel::fadeOutMusic()
{
    const int ms = bgm_fadeout_ms;
    if (ms <= 0 || !audio_open_flag) return;
    const bool playing = mp3_sample || (music_struct && music_struct->ovi) || midi_info ||
                         (channel_samples[MIX_BGM_CHANNEL] && Mix_Playing(MIX_BGM_CHANNEL));
    if (!playing) return;
    // A replay on the virtual clock does not wait on the machine: the music
    // stops at once there.
    if (!clock.isVirtual()) {
        const int from = std::clamp(mp3_volume, 0, 100);
        const Uint32 begin = clock.now();
        while (true) {
            const Uint32 passed = clock.now() - begin;
            if (passed >= static_cast<Uint32>(ms)) break;
            setMusicVolumeNow(static_cast<int>(static_cast<long long>(from) * (ms - passed) / ms));
            SDL_Delay(10);
        }
    }
    // The next piece starts at the music volume again (each playback sets
    // its own volume).
    setMusicVolumeNow(0);
}
