// The pictures the loader made lately, by the file bytes they were made
// from: a game shows the same files again and again (a background it comes
// back to, a figure shown anew, the same button picture on every menu), and
// decoding a PNG costs ~4 ms a 640x480 picture where copying the made picture
// costs tens of microseconds.
//
// An entry keeps the file's bytes and the picture made from them (with the
// way it was made: the shrinking ratio and whether it applied); a lookup
// compares the bytes themselves, so that a file changed on disk, another file
// of the same name or two files of the same name in different archives never
// take another's picture. The most recently used entries are kept within a
// budget of bytes (file bytes and pixels together); a picture larger than a
// quarter of it is not kept.
#pragma once

#include <SDL/SDL.h>

#include <cstddef>
#include <cstdint>
#include <list>
#include <vector>

class PictureCache {
public:
    static const size_t DEFAULT_BUDGET = (size_t)32 << 20;
    // The most a player may ask for (--picture-cache), in MiB.
    static const int MAX_BUDGET_MIB = 4096;

    // How a picture was made from its bytes, beside the bytes themselves.
    struct Making {
        int num = 1, den = 1;
        bool disable_rescale = false, loose_file = false;
        bool operator==(const Making& o) const
        {
            return num == o.num && den == o.den && disable_rescale == o.disable_rescale && loose_file == o.loose_file;
        }
    };

    explicit PictureCache(size_t budget = DEFAULT_BUDGET) : budget_(budget) {}
    ~PictureCache() { clear(); }
    PictureCache(const PictureCache&) = delete;
    PictureCache& operator=(const PictureCache&) = delete;

    // A new copy of the picture made from exactly these bytes the same way
    // (the caller owns it), with the file's alpha flag; null when none is kept.
    SDL_Surface* find(const Uint8* bytes, size_t length, const Making& making, bool* has_alpha);
    // Keeps a copy of `picture` (a 32-bit surface) as made from the bytes.
    void store(const Uint8* bytes, size_t length, const Making& making, const SDL_Surface* picture, bool has_alpha);
    void clear();
    // A new budget; the least recently used entries beyond it go now. 0
    // keeps nothing.
    void setBudget(size_t budget);
    size_t budget() const { return budget_; }

    size_t bytesKept() const { return kept_; }
    size_t entries() const { return entries_.size(); }
    size_t hits() const { return hits_; }

private:
    struct Entry {
        std::vector<Uint8> bytes;
        uint64_t sample = 0;
        Making making;
        SDL_Surface* picture = nullptr;
        bool has_alpha = false;
        size_t cost = 0;
    };
    // A cheap digest of a few spread parts of the bytes: it only picks the
    // entries whose bytes are compared.
    static uint64_t sampleOf(const Uint8* bytes, size_t length);
    static SDL_Surface* copyOf(const SDL_Surface* picture);
    // Drops the least recently used entries until `room` more bytes fit.
    void makeRoom(size_t room);

    size_t budget_;
    size_t kept_ = 0;
    size_t hits_ = 0;
    std::list<Entry> entries_;  // most recently used first
};
