/*
 * Keeps copies of finished pictures with the file bytes they came from, in a list ordered by last
 * use. A lookup narrows the entries by digest, length and making, then compares the full bytes and
 * hands out a fresh copy, so callers do not share pixels with the cache. Storing a picture and
 * setting a budget both drop entries from the back until the total cost fits.
 */
#include "graphics/PictureCache.h"

#include <cstring>

uint64_t PictureCache::sampleOf(const Uint8* bytes, size_t length)
{
    // 64 bytes at 16 places spread over the file, its start and end among them.
    uint64_t h = 0x9E3779B97F4A7C15ull ^ length;
    const size_t piece = 64;
    const int places = 16;
    for (int i = 0; i < places; i++) {
        // The step is rounded down: for 1000 bytes it is 936 / 15 = 62, so the last piece covers
        // bytes 930 to 993. Bytes outside the pieces do not reach the digest, so find cannot rely
        // on it alone.
        const size_t at = length <= piece ? 0 : (length - piece) / (places - 1) * i;
        const size_t n = length - at < piece ? length - at : piece;
        for (size_t j = 0; j < n; j += 8) {
            uint64_t word = 0;
            std::memcpy(&word, bytes + at + j, n - j < 8 ? n - j : 8);
            h = (h ^ word) * 0x100000001B3ull;
            h ^= h >> 29;
        }
        if (length <= piece) break;
    }
    return h;
}

SDL_Surface* PictureCache::copyOf(const SDL_Surface* picture)
{
    const SDL_PixelFormat* f = picture->format;
    SDL_Surface* copy = SDL_CreateRGBSurface(SDL_SWSURFACE, picture->w, picture->h, f->BitsPerPixel, f->Rmask,
                                             f->Gmask, f->Bmask, f->Amask);
    if (!copy) return nullptr;
    // Rows are copied one by one because the two surfaces may differ in pitch; the padding after
    // each row is left out.
    const size_t row = static_cast<size_t>(picture->w) * f->BytesPerPixel;
    for (int y = 0; y < picture->h; y++)
        std::memcpy(static_cast<Uint8*>(copy->pixels) + static_cast<size_t>(y) * copy->pitch,
                    static_cast<const Uint8*>(picture->pixels) + static_cast<size_t>(y) * picture->pitch, row);
    return copy;
}

SDL_Surface* PictureCache::find(const Uint8* bytes, size_t length, const Making& making, bool* has_alpha)
{
    if (!bytes || length == 0 || entries_.empty()) return nullptr;
    const uint64_t sample = sampleOf(bytes, length);
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        if (it->sample != sample || it->bytes.size() != length || !(it->making == making)) continue;
        if (std::memcmp(it->bytes.data(), bytes, length) != 0) continue;
        SDL_Surface* copy = copyOf(it->picture);
        if (!copy) return nullptr;
        if (has_alpha) *has_alpha = it->has_alpha;
        // splice relinks the node at the front without copying the entry or its picture.
        entries_.splice(entries_.begin(), entries_, it);
        hits_++;
        return copy;
    }
    return nullptr;
}

void PictureCache::store(const Uint8* bytes, size_t length, const Making& making, const SDL_Surface* picture,
                         bool has_alpha)
{
    if (!bytes || length == 0 || !picture || !picture->pixels || !picture->format) return;
    const size_t pixels = static_cast<size_t>(picture->pitch) * picture->h;
    const size_t cost = length + pixels;
    // With the default 32 MiB the limit is 8 MiB. With a budget of 0 it is 0, which every cost
    // exceeds, so nothing is stored.
    if (cost > budget_ / 4) return;
    Entry entry;
    entry.picture = copyOf(picture);
    if (!entry.picture) return;
    entry.bytes.assign(bytes, bytes + length);
    entry.sample = sampleOf(bytes, length);
    entry.making = making;
    entry.has_alpha = has_alpha;
    entry.cost = cost;
    // Room is made only once the copy exists, so a failed copy pushes nothing out.
    makeRoom(cost);
    kept_ += cost;
    entries_.push_front(std::move(entry));
}

void PictureCache::makeRoom(size_t room)
{
    while (!entries_.empty() && kept_ + room > budget_) {
        kept_ -= entries_.back().cost;
        // Entry does not free its surface itself, so this has to happen before the node goes.
        SDL_FreeSurface(entries_.back().picture);
        entries_.pop_back();
    }
}

void PictureCache::setBudget(size_t budget)
{
    budget_ = budget;
    makeRoom(0);
}

void PictureCache::clear()
{
    for (Entry& e : entries_) SDL_FreeSurface(e.picture);
    entries_.clear();
    kept_ = 0;
}
