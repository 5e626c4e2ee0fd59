// The mixer's device: SDL's audio part started on its own (so that its
// failure stops nothing else) and the mixer opened on it. When the mixer
// cannot be opened, the audio part this call started is stopped again: SDL
// keeps threads of its own while it runs (the ALSA backend looks for new
// devices every 100 ms), which a game without sound does not need.
#pragma once

#include <string>

namespace sound {

// True when the mixer is open at `rate` (16-bit stereo, 4096-frame
// buffers); else false, with SDL's reason in `error`.
bool openMixerDevice(int rate, std::string* error);

}  // namespace sound
