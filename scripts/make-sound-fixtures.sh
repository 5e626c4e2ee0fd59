#!/bin/sh
# Regenerates the MP3 fixtures of tests/fixtures/sound from synthesized tones.
# Needs python3 and Debian's lame (apt-get install lame); the files are committed,
# so this runs only when a fixture has to change.
# Left channel 1000 Hz, right channel 2000 Hz (mono: 1000 Hz), amplitude 0.5.
set -e
cd "$(dirname "$0")/.."
out=tests/fixtures/sound
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

tone() { # name rate channels seconds
  python3 - "$tmp/$1.wav" "$2" "$3" "$4" <<'PY'
import math, struct, sys, wave
path, rate, channels, seconds = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), float(sys.argv[4])
frames = int(rate * seconds)
with wave.open(path, "wb") as w:
    w.setnchannels(channels)
    w.setsampwidth(2)
    w.setframerate(rate)
    data = bytearray()
    for i in range(frames):
        for c in range(channels):
            f = 1000.0 * (c + 1)
            data += struct.pack("<h", int(16383 * math.sin(2 * math.pi * f * i / rate)))
    w.writeframes(bytes(data))
PY
}

# -t: no Xing/LAME info frame, so every frame carries the tone.
tone s44 44100 2 0.5
lame --quiet -t -m s -b 96 --resample 44.1 "$tmp/s44.wav" "$out/tone_44k_stereo.mp3"
tone m22 22050 1 0.5
lame --quiet -t -m m -b 32 --resample 22.05 "$tmp/m22.wav" "$out/tone_22k_mono.mp3"
tone s48 48000 2 0.3
lame --quiet -t -m s -b 96 --resample 48 "$tmp/s48.wav" "$out/tone_48k_stereo.mp3"
tone m8 8000 1 0.5
lame --quiet -t -m m -b 16 --resample 8 "$tmp/m8.wav" "$out/tone_8k_mono.mp3"
tone s11 11025 2 0.5
lame --quiet -t -m s -b 32 --resample 11.025 "$tmp/s11.wav" "$out/tone_11k_stereo.mp3"
tone m16 16000 1 0.5
lame --quiet -t -m m -b 32 --resample 16 "$tmp/m16.wav" "$out/tone_16k_mono.mp3"
tone s32 32000 2 0.5
lame --quiet -t -m s -b 96 --resample 32 "$tmp/s32.wav" "$out/tone_32k_stereo.mp3"
ls -l "$out"/*.mp3
