/*
 * Collects the screen rectangles that need recomposing, merging those that overlap enough to make
 * one larger refresh cheaper than two. Beside the list it keeps a bounding box and a sum of areas,
 * which a flush compares to choose between one big refresh and several small ones. add() updates
 * all three together, while fill() sets only the box and the sum, and clear() empties the lot for
 * the next round.
 */
#include "graphics/DirtyRect.h"

#include <algorithm>

namespace {

// Widened before multiplying: 65535 * 65535 is more than an int can hold.
long long area(const SDL_Rect& r) { return (long long)r.w * r.h; }

bool empty(const SDL_Rect& r) { return r.w == 0 || r.h == 0; }

// Neither side may be empty, as an empty rectangle at the origin would still stretch the union to
// it; the callers sort those out first.
SDL_Rect unite(const SDL_Rect& a, const SDL_Rect& b)
{
    int x1 = std::min<int>(a.x, b.x), y1 = std::min<int>(a.y, b.y);
    int x2 = std::max<int>(a.x + a.w, b.x + b.w), y2 = std::max<int>(a.y + a.h, b.y + b.h);
    SDL_Rect u = {(Sint16)x1, (Sint16)y1, (Uint16)std::min(x2 - x1, 65535),
                  (Uint16)std::min(y2 - y1, 65535)};
    return u;
}

}  // namespace

DirtyRect::DirtyRect()
    : total_area(0), capacity(10), num_rects(0), bounding_box(), rects(new SDL_Rect[10])
{
}

DirtyRect::DirtyRect(const DirtyRect& other)
    : total_area(other.total_area), capacity(other.capacity), num_rects(other.num_rects),
      bounding_box(other.bounding_box), rects(new SDL_Rect[other.capacity])
{
    std::copy(other.rects, other.rects + other.num_rects, rects);
}

DirtyRect& DirtyRect::operator=(const DirtyRect& other)
{
    if (this == &other) return *this;
    // The new array is filled before the old one is released, so a failed allocation leaves this
    // object as it was.
    SDL_Rect* copy = new SDL_Rect[other.capacity];
    std::copy(other.rects, other.rects + other.num_rects, copy);
    delete[] rects;
    rects = copy;
    total_area = other.total_area;
    capacity = other.capacity;
    num_rects = other.num_rects;
    bounding_box = other.bounding_box;
    return *this;
}

DirtyRect::~DirtyRect() { delete[] rects; }

SDL_Rect DirtyRect::calcBoundingBox(SDL_Rect a, SDL_Rect& b)
{
    if (empty(b)) return a;
    if (empty(a)) return b;
    return unite(a, b);
}

void DirtyRect::add(SDL_Rect r)
{
    if (r.w == 0 || r.h == 0) return;
    // The part left of the screen is cut off: x -5 with width 20 becomes x 0 with width 15.
    if (r.x < 0) {
        if (r.w < -r.x) return;
        r.w = (Uint16)(r.w + r.x);
        r.x = 0;
    }
    if (r.y < 0) {
        if (r.h < -r.y) return;
        r.h = (Uint16)(r.h + r.y);
        r.y = 0;
    }
    // Right and bottom edges are left to the refresh, but held inside what
    // an SDL_Rect can span so that no union ever wraps.
    r.w = (Uint16)std::min<int>(r.w, 65535 - r.x);
    r.h = (Uint16)std::min<int>(r.h, 65535 - r.y);

    bounding_box = calcBoundingBox(bounding_box, r);

    // The rectangle whose union with r is smallest (the first of equals).
    // This scan runs for every character drawn, over every rectangle of the
    // page: the union's area is worked out in plain integers, inline.
    int best = -1;
    long long best_area = 0;
    const long long r_area = area(r);
    const int rx1 = r.x, ry1 = r.y, rx2 = r.x + r.w, ry2 = r.y + r.h;
    for (int i = 0; i < num_rects; ++i) {
        const SDL_Rect& q = rects[i];
        long long a = r_area;
        if (q.w != 0 && q.h != 0) {
            const int w = std::min(std::max(q.x + q.w, rx2) - std::min<int>(q.x, rx1), 65535);
            const int h = std::min(std::max(q.y + q.h, ry2) - std::min<int>(q.y, ry1), 65535);
            a = (long long)w * h;
        }
        if (best < 0 || a < best_area) {
            best = i;
            best_area = a;
        }
    }
    // Merged only when the union is smaller than the two areas together. For 10x10 squares at x 0
    // and x 5 it is 150 against 200, so they merge; at x 0 and x 10 it is 200 against 200, so they
    // stay apart.
    if (best >= 0 && best_area < area(rects[best]) + area(r)) {
        total_area -= area(rects[best]);
        rects[best] = empty(rects[best]) ? r : unite(rects[best], r);
        total_area += area(rects[best]);
        return;
    }

    // There is a free slot here because the array grows as soon as it fills up, not when the next
    // rectangle arrives.
    rects[num_rects++] = r;
    total_area += area(r);
    if (num_rects == capacity) {
        SDL_Rect* grown = new SDL_Rect[capacity + 10];
        std::copy(rects, rects + num_rects, grown);
        delete[] rects;
        rects = grown;
        capacity += 10;
    }
}

void DirtyRect::fill(int w, int h)
{
    bounding_box.x = bounding_box.y = 0;
    bounding_box.w = (Uint16)std::max(0, std::min(w, 65535));
    bounding_box.h = (Uint16)std::max(0, std::min(h, 65535));
    // Sum and box area are now equal, which sends a flush down its single-box path; the list isn't
    // touched and need not describe the screen.
    total_area = area(bounding_box);
}

void DirtyRect::clear()
{
    // Zero sides are enough, as calcBoundingBox ignores an empty box whatever its position. The
    // array is kept for reuse.
    bounding_box.w = bounding_box.h = 0;
    total_area = 0;
    num_rects = 0;
}
