#include "sound/MusicHooks.h"

#include "sound/Mp3Stream.h"
#include "sound/OggStream.h"

#include "platform/EventWait.h"

namespace {

void pushStreamEnd()
{
    SDL_Event event;
    SDL_memset(&event, 0, sizeof(event));
    event.type = MUSIC_STREAM_END_EVENT;
    // From the audio thread: the main thread's wait is woken.
    platform::EventWait::push(&event);
}

} // namespace

void oggcallback(void* userdata, Uint8* stream, int len)
{
    MusicStruct* music = static_cast<MusicStruct*>(userdata);
    if (!music || !music->ovi || len <= 0) return;
    if (decodeOggVorbis(music, stream, len, true) > 0) return;
    // The end stays the end: repeating the event every buffer until the main
    // thread reacts would restart looping music more than once.
    if (!music->ovi->end_reported) {
        music->ovi->end_reported = true;
        pushStreamEnd();
    }
}

void mp3callback(void* userdata, Uint8* stream, int len)
{
    MAD_WRAPPER* mad = static_cast<MAD_WRAPPER*>(userdata);
    if (len > 0 && MAD_WRAPPER_playAudio(mad, stream, len) == 0) pushStreamEnd();
}
