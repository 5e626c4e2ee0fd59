// The script's sound commands: music, CD tracks, the wave and dwave
// channels, the loop BGM, volumes, the voice shortcuts and the disabled
// movie players.
#include "sound/Sound.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The command being run, without the '_' that forces a built-in.
const char* commandName(const ScriptHandler& h)
{
    // The pointer leads into the handler's own buffer, which the word reader fills again, so a
    // command must compare its name before it reads arguments. "_bgm" compares as "bgm".
    const char* name = h.getStringBuffer();
    return name[0] == '_' ? name + 1 : name;
}

bool isCommand(const ScriptHandler& h, const char* name) { return std::strcmp(commandName(h), name) == 0; }

bool moreArguments(const ScriptHandler& h) { return (h.getEndStatus() & ScriptHandler::END_COMMA) != 0; }

// Reads one option word; true when a comma follows it. The comma is looked
// for in the text passed over, as the word reader leaves the end flag of an
// earlier comma standing. A word that is no word ends the options.
bool readOptionWord(ScriptHandler& h)
{
    const char* before = h.getNext();
    h.readLabel();
    const char* after = h.getNext();
    // Without progress or without a word the answer is false, so that a loop over options ends
    // instead of reading the same text forever.
    if (after == before || h.getStringBuffer()[0] == '\0') return false;
    // Walks back from the reading position over blanks: after "loop, " it passes the space and
    // meets the comma, after "loop " it meets the 'p' and reports no further option.
    for (const char* p = after; p > before;) {
        --p;
        if (*p == ',') return true;
        if (*p != ' ' && *p != '\t') return false;
    }
    return false;
}

// Volumes are percentages; anything else a script gives is taken as the
// nearest of them.
int readVolume(ScriptHandler& h) { return std::clamp(h.readInt(), 0, 100); }

}  // namespace

// ---- Music ----

int MorvaneLabel::mp3Command()
{
    ScriptHandler& h = script_handler;
    // "mp3loop" and "bgm" both save and loop, "mp3save" saves without looping, and any other name
    // that runs this command does neither.
    const bool save = isCommand(h, "mp3save") || isCommand(h, "mp3loop") || isCommand(h, "bgm");
    const bool loop = isCommand(h, "mp3loop") || isCommand(h, "bgm");

    fadeOutMusic();
    stopBGM(false);
    // The flags and the file name are set only after stopBGM(false), which clears the loop flag
    // and the name.
    music_save_flag = save;
    music_play_loop_flag = loop;

    const char* name = h.readStr();
    // An empty name only stops the music. Otherwise the name is kept, because the stream's end
    // event plays music_file_name again when the loop flag is set.
    if (name[0] != '\0') {
        setStr(&music_file_name, name);
        playSound(music_file_name, SOUND_WAVE | SOUND_OGG_STREAMING | SOUND_MP3 | SOUND_MIDI, music_play_loop_flag,
                  MIX_BGM_CHANNEL);
    }
    return RESULT_CONTINUE;
}

int MorvaneLabel::mp3stopCommand()
{
    // stopBGM frees the streams and samples, so whatever fadeOutMusic does with the playing music
    // has to come before it.
    fadeOutMusic();
    stopBGM(false);
    return RESULT_CONTINUE;
}

int MorvaneLabel::playstopCommand()
{
    fadeOutMusic();
    stopBGM(false);
    return RESULT_CONTINUE;
}

int MorvaneLabel::bgmfadeoutCommand()
{
    // A negative time counts as 0.
    bgm_fadeout_ms = std::max(0, script_handler.readInt());
    return RESULT_CONTINUE;
}

int MorvaneLabel::mp3volCommand()
{
    mp3_volume = readVolume(script_handler);
    // A streamed piece hears it at its next buffer; a WAV sample on the music
    // channel when it plays again.
    applyMusicVolume();
    return RESULT_CONTINUE;
}

int MorvaneLabel::getmp3volCommand()
{
    ScriptHandler& h = script_handler;
    // The value read is dropped; the read is made for current_variable, into which setInt then
    // writes the volume.
    h.readInt();
    h.setInt(&h.current_variable, mp3_volume);
    return RESULT_CONTINUE;
}

int MorvaneLabel::playCommand()
{
    ScriptHandler& h = script_handler;
    const bool loop = isCommand(h, "play");
    const char* arg = h.readStr();

    // A leading '*' selects a CD track, so "*3" is track 3; any other argument is the name of a
    // MIDI file.
    if (arg[0] == '*') {
        cd_play_loop_flag = loop;
        int track = std::atoi(arg + 1);
        // The track already current plays on without a restart, and only its loop flag changes.
        // stopBGM(false) sets the current track to -1 and playMIDI sets it to -2, so after either
        // of them the same track starts afresh.
        if (track == current_cd_track) return RESULT_CONTINUE;
        fadeOutMusic();
        stopBGM(false);
        // Set after stopBGM(false), which resets it, and before playCDAudio, which takes the track
        // number from it.
        current_cd_track = track;
        playCDAudio();
        return RESULT_CONTINUE;
    }

    fadeOutMusic();
    stopBGM(false);
    setStr(&midi_file_name, arg);
    midi_play_loop_flag = loop;
    // With SOUND_MIDI alone the channel is not used for playing; it only has to pass playSound's
    // range check.
    if (playSound(midi_file_name, SOUND_MIDI, midi_play_loop_flag, VOICE_CHANNEL) != SOUND_MIDI)
        std::fprintf(stderr, "can't play MIDI file %s\n", midi_file_name);
    return RESULT_CONTINUE;
}

int MorvaneLabel::stopCommand()
{
    stopBGM(false);
    // Unlike the music stop commands, this one silences the wave channel too.
    freeChannelSample(MIX_WAVE_CHANNEL);
    setStr(&wave_file_name, nullptr);
    return RESULT_CONTINUE;
}

// ---- The wave channel ----

int MorvaneLabel::waveCommand()
{
    ScriptHandler& h = script_handler;
    wave_play_loop_flag = isCommand(h, "waveloop");
    // The old sample goes before the new file is tried, so a file that can't be played leaves the
    // channel silent.
    freeChannelSample(MIX_WAVE_CHANNEL);
    setStr(&wave_file_name, h.readStr());
    playSound(wave_file_name, SOUND_WAVE | SOUND_OGG, wave_play_loop_flag, MIX_WAVE_CHANNEL);
    return RESULT_CONTINUE;
}

int MorvaneLabel::wavestopCommand()
{
    freeChannelSample(MIX_WAVE_CHANNEL);
    setStr(&wave_file_name, nullptr);
    return RESULT_CONTINUE;
}

// ---- The sound-effect channels ----

int MorvaneLabel::dwaveCommand()
{
    ScriptHandler& h = script_handler;
    const bool loop = isCommand(h, "dwaveloop");
    // A channel out of range is moved to the nearest valid one, so -1 plays on channel 0.
    int channel = clampDWAVEChannel(h.readInt());
    std::string name = h.readStr();
    playSound(name.c_str(), SOUND_WAVE | SOUND_OGG, loop, channel);
    return RESULT_CONTINUE;
}

int MorvaneLabel::dwaveloadCommand()
{
    ScriptHandler& h = script_handler;
    int channel = clampDWAVEChannel(h.readInt());
    std::string name = h.readStr();
    // With SOUND_PRELOAD, playWave holds the sample and sets the channel's volume but does not
    // start it; dwaveplayCommand does that later.
    playSound(name.c_str(), SOUND_PRELOAD | SOUND_WAVE | SOUND_OGG, false, channel);
    return RESULT_CONTINUE;
}

int MorvaneLabel::dwaveplayCommand()
{
    ScriptHandler& h = script_handler;
    const bool loop = isCommand(h, "dwaveplayloop");
    int channel = clampDWAVEChannel(h.readInt());
    // A sample that has played to its end is freed by its channel end event, so playing it again
    // needs another load. An empty channel is passed over.
    if (channel_samples[channel]) Mix_PlayChannelTimed(channel, channel_samples[channel], loop ? -1 : 0, -1);
    return RESULT_CONTINUE;
}

int MorvaneLabel::dwavestopCommand()
{
    // This frees the sample as well as silencing it, so a later dwaveplay finds nothing until the
    // channel is loaded again.
    freeChannelSample(clampDWAVEChannel(script_handler.readInt()));
    return RESULT_CONTINUE;
}

int MorvaneLabel::chvolCommand()
{
    ScriptHandler& h = script_handler;
    int channel = clampDWAVEChannel(h.readInt());
    int volume = readVolume(h);
    // Holds only for the sample now on the channel, as playWave sets the volume anew for each
    // sample it takes. With the mixer's maximum of 128, 50 percent becomes 64.
    if (channel_samples[channel]) Mix_Volume(channel, mixVolume(volume));
    return RESULT_CONTINUE;
}

int MorvaneLabel::sevolCommand()
{
    // The value is kept even when no channel holds a sample, since playWave reads it for those
    // loaded later. The loop below brings the samples already held into line, loop BGM included.
    se_volume = readVolume(script_handler);
    for (int i = 1; i < ALL_MIX_CHANNELS; i++) {
        bool effect = i <= DWAVE_CHANNEL_MAX || i == MIX_LOOPBGM_CHANNEL0 || i == MIX_LOOPBGM_CHANNEL1;
        if (effect && channel_samples[i]) Mix_Volume(i, mixVolume(se_volume));
    }
    return RESULT_CONTINUE;
}

int MorvaneLabel::voicevolCommand()
{
    voice_volume = readVolume(script_handler);
    // An empty voice channel needs nothing here, because playWave applies voice_volume when the
    // next voice is loaded.
    if (channel_samples[VOICE_CHANNEL]) Mix_Volume(VOICE_CHANNEL, mixVolume(voice_volume));
    return RESULT_CONTINUE;
}

int MorvaneLabel::getsevolCommand()
{
    ScriptHandler& h = script_handler;
    h.readInt();
    h.setInt(&h.current_variable, se_volume);
    return RESULT_CONTINUE;
}

int MorvaneLabel::getvoicevolCommand()
{
    ScriptHandler& h = script_handler;
    h.readInt();
    h.setInt(&h.current_variable, voice_volume);
    return RESULT_CONTINUE;
}

// ---- The loop BGM ----

int MorvaneLabel::loopbgmCommand()
{
    ScriptHandler& h = script_handler;
    setStr(&loop_bgm_name[0], h.readStr());
    setStr(&loop_bgm_name[1], h.readStr());
    // The loop part waits on its channel until the first part has ended.
    playSound(loop_bgm_name[1], SOUND_PRELOAD | SOUND_WAVE | SOUND_OGG, false, MIX_LOOPBGM_CHANNEL1);
    // Started last, since the end event of this part starts the loop part, endlessly, only if that
    // sample is already held on its channel.
    playSound(loop_bgm_name[0], SOUND_WAVE | SOUND_OGG, false, MIX_LOOPBGM_CHANNEL0);
    return RESULT_CONTINUE;
}

int MorvaneLabel::loopbgmstopCommand()
{
    // With the sample gone from its channel, an end report of the first part that is still queued
    // is ignored and can't start the loop part.
    freeChannelSample(MIX_LOOPBGM_CHANNEL0);
    freeChannelSample(MIX_LOOPBGM_CHANNEL1);
    setStr(&loop_bgm_name[0], nullptr);
    return RESULT_CONTINUE;
}

// ---- The voice shortcuts v<n> and dv<n> ----

int MorvaneLabel::vCommand()
{
    // Skips the 'v', so "v12" plays "wav\12.wav".
    std::string name = std::string("wav\\") + (script_handler.getStringBuffer() + 1) + ".wav";
    playSound(name.c_str(), SOUND_WAVE | SOUND_OGG, false, MIX_WAVE_CHANNEL);
    return RESULT_CONTINUE;
}

int MorvaneLabel::dvCommand()
{
    // Skips the two letters, so "dv12" plays "voice\12.wav". On the voice channel it follows
    // voice_volume.
    std::string name = std::string("voice\\") + (script_handler.getStringBuffer() + 2) + ".wav";
    playSound(name.c_str(), SOUND_WAVE | SOUND_OGG, false, VOICE_CHANNEL);
    return RESULT_CONTINUE;
}

// ---- Movies, which this build does not play ----

int MorvaneLabel::aviCommand()
{
    ScriptHandler& h = script_handler;
    // The arguments are read though nothing uses them, so that the script goes on behind them.
    h.readStr();
    h.readInt();
    stopBGM(false);
    std::fprintf(stderr, "avi command is disabled.\n");
    return RESULT_CONTINUE;
}

int MorvaneLabel::mpegplayCommand()
{
    ScriptHandler& h = script_handler;
    h.readStr();
    h.readInt();
    stopBGM(false);
    std::fprintf(stderr, "mpegplay command is disabled.\n");
    return RESULT_CONTINUE;
}

int MorvaneLabel::movieCommand()
{
    ScriptHandler& h = script_handler;
    h.readStr();
    stopBGM(false);
    // From here each option is consumed even though it has no effect, so that the next command is
    // read from the right place.
    bool more = moreArguments(h);
    while (more) {
        if (h.compareString("pos")) {
            // The result is not needed, as four numbers follow the word; after the last of them
            // the end flag is fresh and tells whether another option comes.
            readOptionWord(h);
            for (int i = 0; i < 4; i++) h.readInt();
            more = moreArguments(h);
            std::fprintf(stderr, " [movie pos] is not supported yet!!\n");
            continue;
        }
        // Both comparisons look at the word still ahead, so they must come before readOptionWord
        // passes it.
        const bool async = h.compareString("async");
        const bool stop = h.compareString("stop");
        // click, loop and anything else change nothing while movies are off.
        more = readOptionWord(h);
        if (async) std::fprintf(stderr, " [movie async] is not supported yet!!\n");
        if (stop) std::fprintf(stderr, " [movie stop] is not supported yet!!\n");
    }
    std::fprintf(stderr, "mpegplay command is disabled.\n");
    return RESULT_CONTINUE;
}
