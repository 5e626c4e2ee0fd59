/*
 * Writes the player's input to a text route, reads it back for replay, and compares game pictures
 * with saved ones. While recording, an event passes through describe() into one line that is
 * flushed at once. loadReplay() checks the lines, turns the event part back with parse() and fills
 * events_ and timers_ in file order; next() with delivered(), and replayTimer(), then hand them
 * out, each with an index of its own. What describe() writes parse() has to read, so a change to
 * one form needs the same change in the other.
 */
#include "engine/Playthrough.h"

#include "graphics/PngWriter.h"
#include "platform/FilePath.h"

#include <SDL/SDL_image.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <sys/stat.h>

namespace playthrough {

namespace {

const char* const HEADER = "morvane-playthrough 1";

const char* buttonName(int button)
{
    switch (button) {
    case SDL_BUTTON_LEFT: return "left";
    case SDL_BUTTON_MIDDLE: return "middle";
    case SDL_BUTTON_RIGHT: return "right";
    case SDL_BUTTON_WHEELUP: return "wheelup";
    case SDL_BUTTON_WHEELDOWN: return "wheeldown";
    default: return nullptr;
    }
}

int buttonOf(const std::string& name)
{
    for (int b = 1; b <= 5; b++)
        if (name == buttonName(b)) return b;
    return 0;
}

// A name with a blank, such as "left shift", becomes "left_shift", so that it stays a single word
// when parse() splits the line at blanks.
std::string keyName(SDLKey key)
{
    std::string name = SDL_GetKeyName(key);
    for (char& c : name)
        if (c == ' ') c = '_';
    return name;
}

SDLKey keyOf(const std::string& name)
{
    // Tries the key codes in turn, through keyName() so that blanks are replaced here as well;
    // when two codes share a name the lowest wins.
    for (int k = SDLK_FIRST; k < SDLK_LAST; k++) {
        const char* n = SDL_GetKeyName(static_cast<SDLKey>(k));
        if (!n || !*n) continue;
        if (keyName(static_cast<SDLKey>(k)) == name) return static_cast<SDLKey>(k);
    }
    return SDLK_UNKNOWN;
}

bool inGame(long v) { return v >= 0 && v <= 0xffff; }

enum class NumberPair { ok, bad_first, bad_second };

// A decimal number without a sign, at most `max`; `end` is left after it.
bool readNumber(const char* p, const char** end, long long max, long long* out)
{
    // strtoll would also accept leading blanks and a sign, so the first character has to be a
    // digit: "+5" and "-5" are refused.
    if (!std::isdigit(static_cast<unsigned char>(*p))) return false;
    char* e = nullptr;
    errno = 0;
    const long long v = std::strtoll(p, &e, 10);
    *end = e;
    // strtoll reports overflow only through errno, which is why it is cleared before the call. On
    // failure *out keeps its old value.
    if (errno || v > max) return false;
    *out = v;
    return true;
}

// "A" or "A<sep>B" (B at most 2^31 - 1); B is -1 when left out.
NumberPair readPair(const std::string& field, char sep, long long max_first, long long* first, long long* second)
{
    *second = -1;
    const char* end = nullptr;
    if (!readNumber(field.c_str(), &end, max_first, first)) return NumberPair::bad_first;
    // "17/4" gives 17 and 4, "17" gives 17 and -1, "17/" and "17/x" are bad_second. Anything left
    // after the numbers, as in "17x" or "17/4x", comes out as bad_first on the next line.
    if (*end == sep && !readNumber(end + 1, &end, 0x7fffffffLL, second)) return NumberPair::bad_second;
    return *end ? NumberPair::bad_first : NumberPair::ok;
}

}  // namespace

std::string describe(const SDL_Event& e)
{
    char buf[96];
    switch (e.type) {
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        const char* name = buttonName(e.button.button);
        if (!name) return std::string();
        std::snprintf(buf, sizeof(buf), "button %s %s %d %d", name, e.type == SDL_MOUSEBUTTONDOWN ? "down" : "up",
                      e.button.x, e.button.y);
        return buf;
    }
    case SDL_MOUSEMOTION:
        std::snprintf(buf, sizeof(buf), "motion %d %d", e.motion.x, e.motion.y);
        return buf;
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        std::string name = keyName(e.key.keysym.sym);
        // SDL gives keys it has no name for the name "unknown key"; keyOf() could not turn that
        // back into the key.
        if (name.empty() || name == "unknown_key") return std::string();
        return std::string("key ") + (e.type == SDL_KEYDOWN ? "down " : "up ") + name + " " +
               std::to_string(static_cast<unsigned>(e.key.keysym.mod));
    }
    default: return std::string();
    }
}

bool parse(const std::string& text, SDL_Event* out)
{
    std::istringstream in(text);
    std::string kind, a, b;
    long x = 0, y = 0;
    SDL_Event e;
    std::memset(&e, 0, sizeof(e));
    in >> kind;
    if (kind == "button") {
        // x and y are read as long, so a negative or too large number is refused here rather than
        // wrapped into Uint16.
        if (!(in >> a >> b >> x >> y) || !inGame(x) || !inGame(y)) return false;
        int button = buttonOf(a);
        if (!button || (b != "down" && b != "up")) return false;
        e.type = b == "down" ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        e.button.button = static_cast<Uint8>(button);
        e.button.state = b == "down" ? SDL_PRESSED : SDL_RELEASED;
        e.button.x = static_cast<Uint16>(x);
        e.button.y = static_cast<Uint16>(y);
    }
    else if (kind == "motion") {
        if (!(in >> x >> y) || !inGame(x) || !inGame(y)) return false;
        e.type = SDL_MOUSEMOTION;
        e.motion.x = static_cast<Uint16>(x);
        e.motion.y = static_cast<Uint16>(y);
    }
    else if (kind == "key") {
        long mod = 0;
        if (!(in >> b >> a >> mod) || (b != "down" && b != "up") || mod < 0 || mod > 0xffff) return false;
        SDLKey key = keyOf(a);
        if (key == SDLK_UNKNOWN) return false;
        e.type = b == "down" ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.state = b == "down" ? SDL_PRESSED : SDL_RELEASED;
        e.key.keysym.sym = key;
        e.key.keysym.mod = static_cast<SDLMod>(mod);
    }
    else {
        return false;
    }
    std::string rest;
    // A further word after the event makes the line invalid; *out is written only when everything
    // has passed.
    if (in >> rest) return false;
    *out = e;
    return true;
}

}  // namespace playthrough

Playthrough::~Playthrough()
{
    if (record_file_) std::fclose(record_file_);
}

bool Playthrough::startRecording(const char* path, unsigned seed, std::string* error)
{
    record_file_ = std::fopen(path, "w");
    if (!record_file_) {
        *error = std::string("can't write the recording ") + path + ": " + std::strerror(errno);
        return false;
    }
    platform::noteFileWritten(path);
    seed_ = seed;
    std::fprintf(record_file_, "%s\nseed %u\n", playthrough::HEADER, seed);
    std::fflush(record_file_);
    return true;
}

// Does nothing when no recording is open, so callers need not ask first. The reports count has to
// be zero or more and the position one word starting with '*', otherwise loadReplay() refuses the
// line.
void Playthrough::record(unsigned long wait, int reports, const std::string& position, Uint32 ms, int into,
                         const SDL_Event& event)
{
    if (!record_file_) return;
    std::string what = playthrough::describe(event);
    if (what.empty()) return;
    std::string time = std::to_string(ms);
    if (into >= 0) time += "+" + std::to_string(into);
    // Line by line, so that a game that ends in any way leaves the route
    // recorded up to its last event.
    std::fprintf(record_file_, "%lu/%d %s %s %s\n", wait, reports, position.c_str(), time.c_str(), what.c_str());
    std::fflush(record_file_);
}

void Playthrough::recordTimer(unsigned long wait, int value)
{
    if (!record_file_) return;
    std::fprintf(record_file_, "timer %lu %d\n", wait, value);
    std::fflush(record_file_);
}

bool Playthrough::replayTimer(unsigned long wait, int* value)
{
    // Readings of waits already passed belong to a way the game no longer takes.
    while (next_timer_ < timers_.size() && timers_[next_timer_].wait < wait) next_timer_++;
    // A reading for a later wait stays where it is until the game gets there. With readings at
    // waits 31, 31 and 40, two calls for 31 take the first two, a third returns false, and the 40
    // is still ready.
    if (next_timer_ >= timers_.size() || timers_[next_timer_].wait != wait) return false;
    *value = timers_[next_timer_++].value;
    return true;
}

bool Playthrough::loadReplay(const char* path, std::string* error)
{
    std::FILE* f = std::fopen(path, "r");
    if (!f) {
        *error = std::string("can't read the recording ") + path + ": " + std::strerror(errno);
        return false;
    }
    auto fail = [&](int line, const char* why) {
        *error = std::string(path) + ":" + std::to_string(line) + ": " + why;
        std::fclose(f);
        return false;
    };
    char buf[512];
    int line = 0;
    bool have_seed = false;
    unsigned long last_wait = 0;
    events_.clear();
    timers_.clear();
    while (std::fgets(buf, sizeof(buf), f)) {
        line++;
        size_t n = std::strlen(buf);
        // fgets fills at most 511 characters; a full buffer without a newline holds only part of a
        // line, and the rest would be read as a line of its own.
        if (n + 1 == sizeof(buf) && buf[n - 1] != '\n') return fail(line, "line too long");
        while (n && (buf[n - 1] == '\n' || buf[n - 1] == '\r')) buf[--n] = 0;
        if (line == 1) {
            if (std::strcmp(buf, playthrough::HEADER) != 0) return fail(line, "not a Morvane recording");
            continue;
        }
        if (n == 0) continue;
        if (std::strncmp(buf, "seed ", 5) == 0) {
            char* end = nullptr;
            errno = 0;
            unsigned long s = std::strtoul(buf + 5, &end, 10);
            if (errno || *end || s > 0xffffffffUL) return fail(line, "bad seed");
            seed_ = static_cast<unsigned>(s);
            have_seed = true;
            continue;
        }
        if (std::strncmp(buf, "timer ", 6) == 0) {
            std::istringstream t(buf + 6);
            long long wait = -1, value = 0;
            std::string rest;
            if (!(t >> wait >> value) || (t >> rest) || wait < 0 || value < INT_MIN || value > INT_MAX)
                return fail(line, "expected: timer wait milliseconds");
            timers_.push_back({static_cast<unsigned long>(wait), static_cast<int>(value)});
            continue;
        }
        std::istringstream in(buf);
        playthrough::Event ev;
        std::string wait_field, time_field;
        long long wait = -1, ms = -1, reports = -1, into = -1;
        if (!(in >> wait_field >> ev.position >> time_field) || ev.position[0] != '*')
            return fail(line, "expected: wait *label:line milliseconds event");
        using playthrough::NumberPair;
        const NumberPair wait_read = playthrough::readPair(wait_field, '/', 0x7fffffffffffLL, &wait, &reports);
        const NumberPair time_read = playthrough::readPair(time_field, '+', 0xffffffffLL, &ms, &into);
        if (wait_read == NumberPair::bad_second) return fail(line, "bad report count");
        if (time_read == NumberPair::bad_second) return fail(line, "bad time into the wait");
        if (wait_read != NumberPair::ok || time_read != NumberPair::ok)
            return fail(line, "expected: wait *label:line milliseconds event");
        ev.into = static_cast<int>(into);
        ev.reports = static_cast<int>(reports);
        // Equal waits are fine, as several events can answer one wait, but a smaller number after
        // a larger one is refused: events are delivered strictly in file order.
        if (static_cast<unsigned long>(wait) < last_wait) return fail(line, "the waits go backwards");
        std::string rest;
        std::getline(in >> std::ws, rest);
        if (!playthrough::parse(rest, &ev.event)) return fail(line, "unknown event");
        ev.wait = last_wait = static_cast<unsigned long>(wait);
        ev.ms = static_cast<Uint32>(ms);
        ev.line = line;
        events_.push_back(ev);
    }
    std::fclose(f);
    if (line == 0) {
        *error = std::string(path) + ": empty recording";
        return false;
    }
    if (!have_seed) seed_ = 0;
    // Set only once the lines have all passed: a load that fails leaves it as it was, though
    // events_ may already hold the lines before the faulty one.
    replay_loaded_ = true;
    return true;
}

namespace {

// The raw pixel value, to be decoded with the surface's own format. The surface has to be locked,
// and x and y inside it. Rows are pitch bytes apart, which can be more than the width times the
// pixel size.
Uint32 pixelOf(SDL_Surface* s, int x, int y)
{
    const Uint8* p =
        static_cast<const Uint8*>(s->pixels) + static_cast<size_t>(y) * s->pitch + static_cast<size_t>(x) * s->format->BytesPerPixel;
    switch (s->format->BytesPerPixel) {
    case 1: return *p;
    case 2: return *reinterpret_cast<const Uint16*>(p);
    // Three-byte pixels have no integer type to read them through, so the bytes are put together
    // in the machine's byte order, as the format's masks expect.
    case 3: return SDL_BYTEORDER == SDL_LIL_ENDIAN ? (p[0] | p[1] << 8 | p[2] << 16) : (p[2] | p[1] << 8 | p[0] << 16);
    default: return *reinterpret_cast<const Uint32*>(p);
    }
}

// Pixels whose colours differ; every pixel when the sizes differ.
long differingPixels(SDL_Surface* a, SDL_Surface* b)
{
    // A 640x480 picture against an 800x600 one counts 480000, the area of the larger.
    if (a->w != b->w || a->h != b->h) return static_cast<long>(std::max(a->w * a->h, b->w * b->h));
    long count = 0;
    SDL_LockSurface(a);
    SDL_LockSurface(b);
    for (int y = 0; y < a->h; y++)
        for (int x = 0; x < a->w; x++) {
            Uint8 r1, g1, b1, r2, g2, b2;
            // Compared as RGB through each surface's format, so a palette picture and a 24-bit one
            // with the same colours count as equal; alpha plays no part.
            SDL_GetRGB(pixelOf(a, x, y), a->format, &r1, &g1, &b1);
            SDL_GetRGB(pixelOf(b, x, y), b->format, &r2, &g2, &b2);
            if (r1 != r2 || g1 != g2 || b1 != b2) count++;
        }
    SDL_UnlockSurface(b);
    SDL_UnlockSurface(a);
    return count;
}

}  // namespace

void Playthrough::shot(SDL_Surface* picture)
{
    if (!picture || !takesShots()) return;
    char name[32];
    // Counted up before use, so the first picture is 00001.png. The count also runs when only
    // comparing, which keeps the numbers in step with the folder of an earlier run.
    std::snprintf(name, sizeof(name), "%05u.png", ++shots_taken_);
    std::vector<Uint8> bytes = png::encode(picture);
    if (!shots_dir_.empty()) {
        if (shots_taken_ == 1) mkdir(shots_dir_.c_str(), 0755);
        std::string path = shots_dir_ + "/" + name;
        std::FILE* f = std::fopen(path.c_str(), "wb");
        bool written = f && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
        // The file is closed once, whether the writing went well or not.
        if (f && std::fclose(f) != 0) written = false;
        if (!written) std::fprintf(stderr, "shots: can't write %s: %s\n", path.c_str(), std::strerror(errno));
        if (f) platform::noteFileWritten(path.c_str());
    }
    if (compare_dir_.empty()) return;
    std::string ref_path = compare_dir_ + "/" + name;
    SDL_Surface* ref = IMG_Load(ref_path.c_str());
    // The new picture is decoded again from its PNG bytes, so both sides come through the same
    // loader. `bytes` has to outlive this call, as SDL reads straight from it; the 1 has SDL_image
    // free the reader.
    SDL_Surface* now = bytes.empty() ? nullptr
                                     : IMG_Load_RW(SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size())), 1);
    if (!ref) {
        std::printf("compare: %s: no such picture in %s\n", name, compare_dir_.c_str());
        differing_shots_++;
    }
    else if (now) {
        long d = differingPixels(now, ref);
        if (d > 0) {
            std::printf("compare: %s: %ld pixels differ\n", name, d);
            differing_shots_++;
        }
    }
    if (ref) SDL_FreeSurface(ref);
    if (now) SDL_FreeSurface(now);
}
