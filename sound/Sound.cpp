// Sound playback: the audio device, the mixer channels, the music (streamed
// Ogg and MP3, WAV samples, MIDI through a temporary file, CD tracks or the
// files that stand in for them), and the reactions to the sound events.
#include "sound/Sound.h"

#include "archive/BaseReader.h"
#include "platform/EventWait.h"
#include "platform/FilePath.h"
#include "sound/AudioDevice.h"
#include "sound/SampleLoad.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

namespace {

const char* const TMP_MIDI_FILE = "tmp.mid";

// No sound of a game comes anywhere near this; a larger length is a damaged
// archive header, and believing it would claim memory the data can't fill.
const int MAX_SOUND_FILE_LENGTH = 256 * 1024 * 1024;

// While SDL's event queue is full the CD timer retries this often.
const Uint32 CD_PUSH_RETRY_MS = 10;

// Runs on the audio thread for every channel that finished or was halted.
// The sample that was on the channel goes with the report, so that the main
// thread can tell a report about a sample replaced meanwhile.
void waveCallback(int channel)
{
    SDL_Event event;
    SDL_memset(&event, 0, sizeof(event));
    event.type = EV_CHANNEL_END;
    event.user.code = channel;
    event.user.data1 = Mix_GetChunk(channel);
    platform::EventWait::push(&event);
}

// Runs on the timer thread when a CD track has played its length. The timer
// stays armed until the main thread removes it, so that its id is never
// stale there; the serial tells the report of a replaced timer apart.
Uint32 cdaudioCallback(Uint32 interval, void* serial)
{
    SDL_Event event;
    SDL_memset(&event, 0, sizeof(event));
    event.type = EV_CD_TRACK_END;
    event.user.data1 = serial;
    return platform::EventWait::push(&event) == 0 ? interval : CD_PUSH_RETRY_MS;
}

bool isAsfHeader(const std::vector<unsigned char>& data)
{
    static const unsigned char ASF_START[4] = {0x30, 0x26, 0xB2, 0x75};
    return data.size() >= 4 && std::memcmp(data.data(), ASF_START, 4) == 0;
}

// A memory stream over the bytes, or null for more than a stream can address.
SDL_RWops* memoryStream(std::vector<unsigned char>& data)
{
    if (data.empty() || data.size() > static_cast<size_t>(INT32_MAX)) return nullptr;
    return SDL_RWFromMem(data.data(), static_cast<int>(data.size()));
}

}  // namespace

MorvaneLabel::SoundRelease::~SoundRelease()
{
    owner->releaseSound();
}

int MorvaneLabel::clampDWAVEChannel(int channel)
{
    return std::clamp(channel, 0, DWAVE_CHANNEL_MAX);
}

int MorvaneLabel::mixVolume(int percent)
{
    return std::clamp(percent, 0, 100) * MIX_MAX_VOLUME / 100;
}

void MorvaneLabel::openAudio()
{
    if (!music_struct) music_struct = new MusicStruct{nullptr, 100};
    if (audio_open_flag) return;

    // Without a sound device the game goes on silently.
    std::string error;
    if (!sound::openMixerDevice(audio_rate, &error)) {
        std::fprintf(stderr, "no audio device: playing without sound (SDL: %s)\n", error.c_str());
        audio_open_flag = false;
        return;
    }
    int freq = 0;
    Uint16 format = 0;
    int channels = 0;
    Mix_QuerySpec(&freq, &format, &channels);
    std::printf("Audio: %d Hz %d bit %s\n", freq, format & 0xFF, channels < 2 ? "mono" : "stereo");
    audio_format.freq = freq;
    audio_format.format = format;
    audio_format.channels = static_cast<Uint8>(channels);
    audio_open_flag = true;

    Mix_AllocateChannels(ALL_MIX_CHANNELS);
    Mix_ChannelFinished(waveCallback);
}

void MorvaneLabel::releaseSound()
{
    stopBGM(false);
    for (int i = 0; i < ALL_MIX_CHANNELS; i++) freeChannelSample(i);
    delete music_struct;
    music_struct = nullptr;
    setStr(&music_file_name, nullptr);
    setStr(&midi_file_name, nullptr);
    setStr(&wave_file_name, nullptr);
    setStr(&loop_bgm_name[0], nullptr);
    setStr(&loop_bgm_name[1], nullptr);
}

void MorvaneLabel::applyMusicVolume()
{
    int percent = std::clamp(mp3_volume, 0, 100);
    // The hooks read these on the audio thread.
    SDL_LockAudio();
    if (music_struct) music_struct->volume = percent;
    if (mp3_sample) MAD_WRAPPER_setvolume(mp3_sample, percent);
    SDL_UnlockAudio();
}

int MorvaneLabel::playSound(const char* name, int formats, bool loop, int channel)
{
    if (!audio_open_flag || !name || !name[0]) return SOUND_NONE;
    if (channel < 0 || channel >= ALL_MIX_CHANNELS) {
        std::fprintf(stderr, "playSound: channel %d of %s is out of range\n", channel, name);
        return SOUND_NONE;
    }
    BaseReader* reader = script_handler.archive_reader;
    if (!reader) return SOUND_NONE;

    int length = reader->getFileLength(name);
    if (length <= 0) return SOUND_NONE;
    // Music streamed from its file is decoded as it plays; anything else is
    // decoded whole and held, and a small archive entry may unpack to a
    // huge one.
    const bool streamed = (formats & (SOUND_OGG_STREAMING | SOUND_MP3)) != 0;
    const size_t limit = streamed ? static_cast<size_t>(MAX_SOUND_FILE_LENGTH) : SoundBudget::MAX_SAMPLE_BYTES;
    if (static_cast<size_t>(length) > limit) {
        std::fprintf(stderr, "sound file %s is too large (%d bytes)\n", name, length);
        return SOUND_NONE;
    }

    std::vector<unsigned char> data;
    if ((formats & (SOUND_OGG_STREAMING | SOUND_MP3)) && !music_buffer.empty() &&
        music_buffer.size() == static_cast<size_t>(length)) {
        // The same music restarting: its data is still here.
        data.swap(music_buffer);
    }
    else {
        try {
            data.resize(static_cast<size_t>(length));
        }
        catch (const std::bad_alloc&) {
            std::fprintf(stderr, "can't allocate %d bytes for sound file %s\n", length, name);
            return SOUND_NONE;
        }
        int got = reader->getFile(name, data.data());
        if (got <= 0) return SOUND_NONE;
        // Only what was really there is offered to the decoders.
        if (got < length) data.resize(static_cast<size_t>(got));
    }

    if (formats & (SOUND_OGG | SOUND_OGG_STREAMING)) {
        int r = playOGG(name, formats, data, loop, channel);
        if (r == SOUND_OGG || r == SOUND_OGG_STREAMING) return r;
    }

    if (formats & SOUND_WAVE) {
        std::string refusal;
        Mix_Chunk* sample = sound::loadSample(data.data(), data.size(), &refusal);
        if (!refusal.empty()) {
            // One line, and the game goes on without the sound.
            std::fprintf(stderr, "sound file %s is not played: %s\n", name, refusal.c_str());
            return SOUND_NONE;
        }
        if (playWave(sample, formats, loop, channel) == 0) return SOUND_WAVE;
    }

    if (formats & SOUND_MP3) {
        if (playMP3(data) == SOUND_MP3) return SOUND_MP3;
    }

    int result = SOUND_OTHER;
    // An ASF header object (a WMA file) is never taken for MIDI.
    if ((formats & SOUND_MIDI) && !isAsfHeader(data)) result = playExternalMusic(data, loop);
    return result;
}

int MorvaneLabel::playWave(Mix_Chunk* sample, int formats, bool loop, int channel)
{
    if (!sample) return -1;
    if (channel < 0 || channel >= ALL_MIX_CHANNELS) {
        Mix_FreeChunk(sample);
        return -1;
    }

    holdChannelSample(channel, sample);
    int percent = channel == VOICE_CHANNEL ? voice_volume : channel == MIX_BGM_CHANNEL ? mp3_volume : se_volume;
    Mix_Volume(channel, mixVolume(percent));

    if (formats & SOUND_PRELOAD) return 0;
    Mix_PlayChannelTimed(channel, sample, loop ? -1 : 0, -1);
    return 0;
}

int MorvaneLabel::playOGG(const char* name, int formats, std::vector<unsigned char>& data, bool loop, int channel)
{
    if (!music_struct) return SOUND_OTHER;
    int channels = 0;
    int rate = 0;
    OVInfo* ovi = openOggVorbis(data.data(), static_cast<long>(data.size()), channels, rate, audio_format);
    if (!ovi) return SOUND_OTHER;

    if (formats & SOUND_OGG) {
        std::vector<unsigned char> wave;
        bool cut = false;
        bool decoded = decodeOggVorbisWave(ovi, channels, rate, wave,
                                           static_cast<long>(SoundBudget::MAX_SAMPLE_BYTES), &cut);
        closeOggVorbis(ovi);
        // Nothing decoded: the data stays for the other decoders.
        if (!decoded) return SOUND_OTHER;
        std::vector<unsigned char>().swap(data);
        std::string refusal = cut ? "it decodes to more than the 64 MiB a sound may take" : "";
        Mix_Chunk* sample = cut ? nullptr : sound::loadSample(wave.data(), wave.size(), &refusal);
        if (!refusal.empty()) {
            std::fprintf(stderr, "sound file %s is not played: %s\n", name, refusal.c_str());
            return SOUND_OGG;
        }
        playWave(sample, formats, loop, channel);
        return SOUND_OGG;
    }

    // Streamed; a looping piece is restarted by its end event, not here.
    stopMusicStreams();
    music_struct->ovi = ovi;
    music_struct->volume = std::clamp(mp3_volume, 0, 100);
    Mix_VolumeMusic(mixVolume(mp3_volume));
    // The stream reads these very bytes; moving the vector keeps them in place.
    music_buffer.swap(data);
    Mix_HookMusic(oggcallback, music_struct);
    return SOUND_OGG_STREAMING;
}

int MorvaneLabel::playMP3(std::vector<unsigned char>& data)
{
    stopMusicStreams();
    SDL_RWops* rw = memoryStream(data);
    if (!rw) return SOUND_OTHER;
    MAD_WRAPPER* mad = MAD_WRAPPER_new_rwops(rw, audio_format.freq, audio_format.channels);
    if (MAD_WRAPPER_error(mad)) return SOUND_OTHER;

    // Ready before the hook can see it.
    MAD_WRAPPER_setvolume(mad, std::clamp(mp3_volume, 0, 100));
    MAD_WRAPPER_play(mad);
    mp3_sample = mad;
    music_buffer.swap(data);
    Mix_HookMusic(mp3callback, mp3_sample);
    return SOUND_MP3;
}

int MorvaneLabel::playExternalMusic(const std::vector<unsigned char>& data, bool loop)
{
    FILE* fp = platform::openFile(script_handler.save_folder.writePath(archive_path, TMP_MIDI_FILE).c_str(), "wb");
    if (!fp) {
        std::fprintf(stderr, "can't open temporaly MIDI file %s\n", TMP_MIDI_FILE);
        return SOUND_OTHER;
    }
    bool written = std::fwrite(data.data(), 1, data.size(), fp) == data.size();
    if (std::fclose(fp) != 0) written = false;
    if (!written) {
        // A cut file would play as something else or not at all.
        std::fprintf(stderr, "can't write temporaly MIDI file %s\n", TMP_MIDI_FILE);
        return SOUND_OTHER;
    }
    ext_music_play_once_flag = !loop;
    return playMIDI(loop) == 0 ? SOUND_MIDI : SOUND_OTHER;
}

int MorvaneLabel::playMIDI(bool loop)
{
    if (midi_info) {
        Mix_HaltMusic();
        Mix_FreeMusic(midi_info);
        midi_info = nullptr;
    }
    Mix_SetMusicCMD(nullptr);
    std::string path = script_handler.save_folder.writePath(archive_path, TMP_MIDI_FILE);
    std::string host = platform::resolvePath(path.c_str());
    if (host.empty()) return -1;
    midi_info = Mix_LoadMUS(host.c_str());
    if (!midi_info) return -1;

    // The MIDI player takes the percent as it is.
    Mix_VolumeMusic(std::clamp(mp3_volume, 0, 100));
    Mix_PlayMusic(midi_info, loop ? -1 : 0);
    current_cd_track = -2;
    return 0;
}

void MorvaneLabel::playCDAudio()
{
    if (cdaudio_flag && cdrom_info) {
        int track = current_cd_track - 1;
        if (track < 0 || track >= cdrom_info->numtracks || !CD_INDRIVE(SDL_CDStatus(cdrom_info))) {
            std::fprintf(stderr, "can't play CD track %d\n", current_cd_track);
            return;
        }
        SDL_CDPlayTracks(cdrom_info, track, 0, 1, 0);
        Uint32 ms = cdrom_info->track[track].length / CD_FPS * 1000;
        if (timer_cdaudio_id) SDL_RemoveTimer(timer_cdaudio_id);
        if (++cdaudio_timer_serial == 0) cdaudio_timer_serial = 1;
        timer_cdaudio_id = SDL_AddTimer(std::max<Uint32>(ms, 1), cdaudioCallback,
                                        reinterpret_cast<void*>(static_cast<uintptr_t>(cdaudio_timer_serial)));
        return;
    }

    // Without a CD drive the track is a file of the game.
    struct Candidate {
        const char* format;
        int kind;
        int channel;
    };
    static const Candidate candidates[] = {
        {"cd\\track%2.2d.mp3", SOUND_MP3, 0},
        {"cd\\track%2.2d.ogg", SOUND_OGG_STREAMING, 0},
        {"cd\\track%2.2d.wav", SOUND_WAVE, MIX_BGM_CHANNEL},
    };
    for (const Candidate& c : candidates) {
        char name[32];
        std::snprintf(name, sizeof(name), c.format, current_cd_track);
        if (playSound(name, c.kind, cd_play_loop_flag, c.channel) == c.kind) return;
    }
}

void MorvaneLabel::playClickVoice()
{
    const char* name = nullptr;
    if (click_state == 1)
        name = clickvoice_file_name[0];
    else if (click_state == 2)
        name = clickvoice_file_name[1];
    if (name) playSound(name, SOUND_WAVE | SOUND_OGG, false, MIX_WAVE_CHANNEL);
}

void MorvaneLabel::stopMusicStreams()
{
    // The hook goes first, so that the audio thread never sees a freed stream.
    if (mp3_sample) {
        Mix_HookMusic(nullptr, nullptr);
        MAD_WRAPPER_stop(mp3_sample);
        MAD_WRAPPER_delete(mp3_sample);
        mp3_sample = nullptr;
    }
    if (music_struct && music_struct->ovi) {
        Mix_HaltMusic();
        Mix_HookMusic(nullptr, nullptr);
        closeOggVorbis(music_struct->ovi);
        music_struct->ovi = nullptr;
    }
}

void MorvaneLabel::stopBGM(bool continue_flag)
{
    if (cdaudio_flag && cdrom_info) {
        if (timer_cdaudio_id) {
            SDL_RemoveTimer(timer_cdaudio_id);
            timer_cdaudio_id = nullptr;
            cdaudio_timer_serial++;
        }
        if (SDL_CDStatus(cdrom_info) > CD_STOPPED) SDL_CDStop(cdrom_info);
    }

    stopMusicStreams();
    freeChannelSample(MIX_BGM_CHANNEL);

    if (!continue_flag) {
        setStr(&music_file_name, nullptr);
        music_play_loop_flag = false;
        std::vector<unsigned char>().swap(music_buffer);
    }

    if (midi_info) {
        ext_music_play_once_flag = true;
        Mix_HaltMusic();
        Mix_FreeMusic(midi_info);
        midi_info = nullptr;
    }

    if (!continue_flag) {
        setStr(&midi_file_name, nullptr);
        midi_play_loop_flag = false;
        current_cd_track = -1;
    }
}

void MorvaneLabel::freeChannelSample(int channel)
{
    if (channel < 0 || channel >= ALL_MIX_CHANNELS || !channel_samples[channel]) return;
    Mix_Pause(channel);
    Mix_FreeChunk(channel_samples[channel]);
    channel_samples[channel] = nullptr;
    sound_budget.release(channel);
}

void MorvaneLabel::holdChannelSample(int channel, Mix_Chunk* sample)
{
    freeChannelSample(channel);
    for (int drop; (drop = sound_budget.channelToDrop(channel, sample->alen)) >= 0;) {
        std::fprintf(stderr, "the sound on channel %d is dropped: decoded sounds would take more than %zu MiB\n", drop,
                     SoundBudget::TOTAL_BYTES >> 20);
        freeChannelSample(drop);
    }
    channel_samples[channel] = sample;
    sound_budget.hold(channel, sample->alen);
}

void MorvaneLabel::stopAllDWAVE()
{
    for (int i = 0; i <= DWAVE_CHANNEL_MAX; i++) freeChannelSample(i);
}

bool MorvaneLabel::musicStreamEnded()
{
    SDL_LockAudio();
    bool ended = (mp3_sample && !mp3_sample->playing) || (music_struct && music_struct->ovi && music_struct->ovi->end_reported);
    SDL_UnlockAudio();
    return ended;
}

void MorvaneLabel::flushSoundEvent(const SDL_Event& event)
{
    switch (event.type) {
    case EV_STREAM_END:
        // A report that arrives after its music was stopped or replaced
        // must not stop or restart what plays now.
        if (!musicStreamEnded()) break;
        // The file standing in for a CD track loops like the track.
        if (music_play_loop_flag || (cd_play_loop_flag && !(cdaudio_flag && cdrom_info))) {
            stopBGM(true);
            if (music_file_name)
                playSound(music_file_name, SOUND_OGG_STREAMING | SOUND_MP3, true, 0);
            else
                playCDAudio();
        }
        else {
            stopBGM(false);
        }
        break;
    case EV_CD_TRACK_END:
        if (!timer_cdaudio_id ||
            event.user.data1 != reinterpret_cast<void*>(static_cast<uintptr_t>(cdaudio_timer_serial)))
            break;
        SDL_RemoveTimer(timer_cdaudio_id);
        timer_cdaudio_id = nullptr;
        if (cd_play_loop_flag) {
            stopBGM(true);
            playCDAudio();
        }
        else {
            stopBGM(false);
        }
        break;
    case EV_MIDI_END:
        if (!midi_info) break;
        ext_music_play_once_flag = !midi_play_loop_flag;
        Mix_FreeMusic(midi_info);
        midi_info = nullptr;
        playMIDI(midi_play_loop_flag);
        break;
    case EV_CHANNEL_END: {
        int channel = event.user.code;
        if (channel < 0 || channel >= ALL_MIX_CHANNELS) break;
        Mix_Chunk* sample = channel_samples[channel];
        // Only the sample the report is about, and only once it is silent:
        // a sample started on the channel meanwhile plays on.
        if (!sample || sample != event.user.data1 || Mix_Playing(channel)) break;
        Mix_FreeChunk(sample);
        channel_samples[channel] = nullptr;
        sound_budget.release(channel);
        if (channel == MIX_LOOPBGM_CHANNEL0 && loop_bgm_name[1] && channel_samples[MIX_LOOPBGM_CHANNEL1])
            Mix_PlayChannelTimed(MIX_LOOPBGM_CHANNEL1, channel_samples[MIX_LOOPBGM_CHANNEL1], -1, -1);
        break;
    }
    default:
        break;
    }
}
