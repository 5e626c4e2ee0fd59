// Ogg Vorbis over the integer decoder (Tremor), read from file data held in
// memory. Streamed music is decoded a mixer buffer at a time and converted to
// the device format; short sounds are decoded once into an in-memory WAV file.
#ifndef MORVANE_SOUND_OGGSTREAM_H
#define MORVANE_SOUND_OGGSTREAM_H

#include "SDL.h"
#include <tremor/ivorbisfile.h>

#include <cstddef>
#include <vector>

struct OggConversion;

struct OVInfo {
    OggConversion* conversion;  // stream format -> device format, owned
    unsigned char* buf;    // the Ogg file data, not owned; null once closed
    long decoded_length;   // total samples * channels * 2, as the stream claims
    ogg_int64_t length;    // size of buf
    ogg_int64_t pos;       // read position in buf
    OggVorbis_File ovf;
    bool end_reported;     // the music hook has announced the end once
};

// What the Ogg music hook receives: the stream played as music (or null) and
// the music volume in percent. The engine's ScriptParser adopts it as
// ScriptParser::MusicStruct.
struct MusicStruct {
    OVInfo* ovi;
    int volume;
};

// The WAV header put in front of a decoded sound.
constexpr int WAVE_HEADER_SIZE = 44;

// decoded_length never exceeds this, so that it, plus the WAV header, fits the
// header's 32-bit fields and an int; longer streams are cut there.
constexpr long OGG_MAX_DECODED_LENGTH = 0x7FFFFFFFL - 0xFFFFL;

// Opens data (length bytes, kept by the caller until closeOggVorbis) and builds
// the conversion to device (frequency, format, channels as the mixer reported
// them). Returns null for data the decoder rejects and for channel counts,
// rates or device formats that cannot be converted.
OVInfo* openOggVorbis(unsigned char* data, long length, int& channels, int& rate,
                      const SDL_AudioSpec& device);
// Writes at most len bytes to dst and returns the count; 0 at the end of the
// stream. With convert, the samples are converted to the device format and
// scaled by music->volume; without, they stay 16-bit native-endian at the
// stream's channels and rate.
long decodeOggVorbis(MusicStruct* music, unsigned char* dst, long len, bool convert);
// Frees the decoder state and the record; the data stays with the caller.
void closeOggVorbis(OVInfo* ovi);

void setupWaveHeader(unsigned char* buffer, int channels, int rate, unsigned long data_length);
// Decodes the whole stream (unconverted, volume 100) into wave, WAV header
// first. The buffer grows with what really decodes rather than with the size
// the stream claims, and stops at OGG_MAX_DECODED_LENGTH. False when nothing
// decodes.
// At most `max_length` bytes of samples are kept; `cut`, when given, tells
// whether the stream went on past them.
bool decodeOggVorbisWave(OVInfo* ovi, int channels, int rate, std::vector<unsigned char>& wave,
                         long max_length = OGG_MAX_DECODED_LENGTH, bool* cut = nullptr);

// The decoder's callbacks over buf, length and pos.
size_t oc_read_func(void* ptr, size_t size, size_t nmemb, void* ovi);
int oc_seek_func(void* ovi, ogg_int64_t offset, int whence);
int oc_close_func(void* ovi);
long oc_tell_func(void* ovi);

#endif
