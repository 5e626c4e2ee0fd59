// The layer record: ownership, picture set-up, fills, cells and the affine
// transform. The blend loops are in AnimationBlend.cpp.
#include "graphics/AnimationInfo.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

namespace {

// Products of script-given scales and sizes are formed in 64 bits and held to
// the int range, so an absurd scale gives an absurd but defined picture.
int saturate(long long v)
{
    if (v > INT_MAX) return INT_MAX;
    if (v < INT_MIN) return INT_MIN;
    return (int)v;
}

Sint16 toSint16(long long v)
{
    return (Sint16)std::max<long long>(-32768, std::min<long long>(32767, v));
}

Uint16 toUint16(long long v)
{
    return (Uint16)std::max<long long>(0, std::min<long long>(65535, v));
}

// Reads red from bits 16-23, green from 8-15 and blue from 0-7 whatever the surface's masks say.
// 0x00FF8040 gives 31 << 11 | 32 << 5 | 8, which is 0xFC08.
inline Uint16 convert32(Uint32 p)
{
    return (Uint16)(((p >> 16) & 0xff) >> 3 << 11 | ((p >> 8) & 0xff) >> 2 << 5 | (p & 0xff) >> 3);
}

inline const Uint32* row32(SDL_Surface* s, int y)
{
    return (const Uint32*)((const Uint8*)s->pixels + (long)y * s->pitch);
}

inline Uint16* row16(SDL_Surface* s, int y)
{
    return (Uint16*)((Uint8*)s->pixels + (long)y * s->pitch);
}

bool is32(SDL_Surface* s) { return s && s->pixels && s->format->BytesPerPixel == 4; }
bool is16(SDL_Surface* s) { return s && s->pixels && s->format->BytesPerPixel == 2; }

}  // namespace

// The base is value-initialised, so its pointers are null before reset() deletes through them.
// transformed and transparency_mode are set here because reset() leaves them alone.
AnimationInfo::AnimationInfo() : AnimationInfoFields()
{
    transformed = false;
    transparency_mode = TRANSPARENCY_TOP_LEFT;
    is_copy = false;
    reset();
}

// A shallow copy: the pointers are shared with the source, and is_copy keeps the destructor from
// freeing them. The source has to outlive any use of the copy's picture and strings.
AnimationInfo::AnimationInfo(const AnimationInfo& other) : AnimationInfoFields(other)
{
    is_copy = true;
}

AnimationInfo& AnimationInfo::operator=(const AnimationInfo& other)
{
    // Without this test a self-assignment would free its own picture and then mark the record as a
    // copy.
    if (this == &other) return *this;
    // A record being overwritten would otherwise lose what it owned.
    releaseOwned();
    AnimationInfoFields::operator=(other);
    is_copy = true;
    return *this;
}

AnimationInfo::~AnimationInfo()
{
    if (!is_copy) reset();
}

void AnimationInfo::releaseOwned()
{
    if (!is_copy) {
        remove();
    }
}

// Returns the record to its defaults but keeps transparency_mode, key_color, loop_mode,
// transformed and the size in rect. It frees through remove() without looking at is_copy, so it is
// for the record that owns the pointers.
void AnimationInfo::reset()
{
    remove();
    fill_color[0] = fill_color[1] = fill_color[2] = 0;
    rect.x = rect.y = 0;
    cell_count = 0;
    cell_index = 0;
    cell_step = 1;
    animated = false;
    single_line = true;
    tight_fit = true;
    ruby_enabled = false;
    visible = false;
    absolute = true;
    alpha = 256;
    scale_x = scale_y = 0;
    rotation = 0;
    // The matrix holds thousandths, so 1000 on the diagonal is the identity.
    matrix[0][0] = 1000;
    matrix[0][1] = 0;
    matrix[1][0] = 0;
    matrix[1][1] = 1000;
    saved_param = 0;
    glyph_size[0] = glyph_size[1] = -1;
    glyph_pitch = -1;
    time_to_next_cell = 0;
}

// Frees what the record owns. The pointers are null afterwards, so a second call does nothing
// more.
void AnimationInfo::remove()
{
    deleteImageName();
    deleteSurface();
    removeTag();
}

// Drops what the tag described while the picture, tagged_name and position stay. With cell_count
// back at 0, cellDivisor() gives 1 and the picture counts as a single cell.
void AnimationInfo::removeTag()
{
    delete[] cell_durations;
    cell_durations = nullptr;
    delete[] cell_colors;
    cell_colors = nullptr;
    cell_color_count = 0;
    delete[] source_name;
    source_name = nullptr;
    delete[] mask_name;
    mask_name = nullptr;
    fill_color[0] = fill_color[1] = fill_color[2] = 0;
    cell_step = 1;
    cell_index = 0;
    cell_count = 0;
    time_to_next_cell = 0;
    animated = false;
    single_line = true;
    tight_fit = true;
    ruby_enabled = false;
}

void AnimationInfo::deleteImageName()
{
    delete[] tagged_name;
    tagged_name = nullptr;
}

// The new string is copied before the old one is freed, so name may point into tagged_name itself.
// Null just clears the name.
void AnimationInfo::setImageName(const char* name)
{
    char* copy = nullptr;
    if (name) {
        size_t n = std::strlen(name);
        copy = new char[n + 1];
        std::memcpy(copy, name, n + 1);
    }
    deleteImageName();
    tagged_name = copy;
}

namespace {

// Layer pictures are made and freed on the main thread only.
size_t picture_bytes_held = 0;
size_t picture_budget = AnimationInfo::PICTURE_BUDGET_BYTES;

// Two bytes of RGB565 and one of alpha for each pixel: 640 x 480 counts as 921600 bytes. Padding
// at the row ends is not counted.
size_t pictureBytes(int w, int h) { return static_cast<size_t>(w) * static_cast<size_t>(h) * 3; }

}  // namespace

size_t AnimationInfo::pictureBytesHeld() { return picture_bytes_held; }

// Affects later calls of allocImage() only; pictures already made are kept even when they exceed
// the new budget.
void AnimationInfo::setPictureBudget(size_t bytes) { picture_budget = bytes ? bytes : PICTURE_BUDGET_BYTES; }

void AnimationInfo::deleteSurface()
{
    if (image) {
        // The size has to be read before the surface is freed. The amount must match what
        // allocImage() added, or the running total drifts.
        picture_bytes_held -= pictureBytes(image->w, image->h);
        SDL_FreeSurface(image);
    }
    image = nullptr;
    delete[] alpha_plane;
    alpha_plane = nullptr;
}

// The side and pixel limits work together: 16384 x 2048 is exactly 1 << 25 pixels and passes,
// while 16384 x 2049 is refused although both sides are within bounds. The caller owns the
// surface.
SDL_Surface* AnimationInfo::allocSurface(int w, int h)
{
    if (w <= 0 || h <= 0 || w > MAX_PICTURE_SIDE || h > MAX_PICTURE_SIDE ||
        (long)w * h > MAX_PICTURE_PIXELS)
        return nullptr;
    return SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, 16, 0xF800, 0x07E0, 0x001F, 0);
}

void AnimationInfo::allocImage(int w, int h)
{
    if (!image || image->w != w || image->h != h) {
        // Freed before the budget is checked, so the bytes of the picture being replaced are
        // available to the new one. The std::min in the check keeps the difference at zero,
        // instead of wrapping, when a lowered budget is already exceeded.
        deleteSurface();
        // A zero-sized or oversized picture leaves the layer without one;
        // every drawing operation is then a no-op.
        if (w > 0 && h > 0 && pictureBytes(w, h) > picture_budget - std::min(picture_budget, picture_bytes_held)) {
            std::fprintf(stderr, "a picture of %d x %d is not made: pictures would take more than %zu MiB\n", w, h,
                         picture_budget >> 20);
        }
        else {
            image = allocSurface(w, h);
            if (image) {
                // Counted before the alpha plane is allocated, because deleteSurface() subtracts
                // the same amount if that allocation fails.
                picture_bytes_held += pictureBytes(w, h);
                alpha_plane = new (std::nothrow) Uint8[(size_t)w * h];
                if (!alpha_plane) deleteSurface();
            }
            if (!image && w > 0 && h > 0) std::fprintf(stderr, "can't make a picture of %d x %d\n", w, h);
        }
    }
    absolute = true;
    if (image) {
        rect.w = (Uint16)(w / cellDivisor());
        rect.h = (Uint16)h;
    } else {
        rect.w = rect.h = 0;
    }
}

int AnimationInfo::cellOffset() const
{
    if (!image) return 0;
    int cells = cellDivisor();
    int index = std::max(0, std::min(cell_index, cells - 1));
    // Multiplying before dividing spreads leftover columns between the cells: cell 2 of 3 in a
    // picture 101 wide starts at 67, though a cell is 33 wide. As index is below cells, the result
    // stays inside the picture.
    return (int)((long long)index * image->w / cells);
}

// Converts a 32-bit picture into RGB565 and an alpha plane, by a rule that depends on
// transparency_mode. That mode, cell_count and, for a key colour, key_color must be set first.
// Neither input is changed or freed, and a picture of another depth leaves the layer as it was.
void AnimationInfo::setupImage(SDL_Surface* picture, SDL_Surface* mask, bool has_alpha)
{
    if (!is32(picture)) return;
    const int cells = cellDivisor();
    const int pw = picture->w, ph = picture->h;
    const int cw = pw / cells;
    const int half = cw / 2;
    // In this layout each cell carries its colours in the left half and its mask in the right, so
    // the result is half as wide. A picture 200 wide with 2 cells has cw 100 and half 50, giving W
    // 100.
    const bool split_mask = transparency_mode == TRANSPARENCY_ALPHA && !has_alpha;
    const int W = split_mask ? cells * half : pw;
    allocImage(W, ph);
    if (!image) return;

    if (!is32(mask)) mask = nullptr;
    SDL_LockSurface(picture);
    if (mask) SDL_LockSurface(mask);
    SDL_LockSurface(image);

    // The key is compared with raw 32-bit pixels, so the alpha byte is masked off and a key colour
    // is assembled with the picture's own shifts. The corner pixels exist, since allocImage() has
    // refused an empty picture.
    Uint32 key = 0;
    if (transparency_mode == TRANSPARENCY_TOP_LEFT)
        key = row32(picture, 0)[0] & 0xffffff;
    else if (transparency_mode == TRANSPARENCY_TOP_RIGHT)
        key = row32(picture, 0)[pw - 1] & 0xffffff;
    else if (transparency_mode == TRANSPARENCY_KEY_COLOR)
        key = ((Uint32)key_color[0] << picture->format->Rshift |
               (Uint32)key_color[1] << picture->format->Gshift |
               (Uint32)key_color[2] << picture->format->Bshift) & 0xffffff;

    for (int y = 0; y < ph; ++y) {
        const Uint32* src = row32(picture, y);
        Uint16* dst = row16(image, y);
        Uint8* a = alpha_plane + (size_t)y * W;
        switch (transparency_mode) {
        case TRANSPARENCY_ALPHA:
            if (split_mask) {
                for (int k = 0; k < cells; ++k) {
                    // Source cells are cw apart, but dst and a advance by half only, which packs
                    // the cells together. The mask's low byte is inverted: 255 becomes alpha 0 and
                    // 0 becomes 255. The last column of an odd-width cell is not read.
                    const Uint32* cell = src + (long)k * cw;
                    for (int i = 0; i < half; ++i) {
                        *dst++ = convert32(cell[i]);
                        *a++ = (Uint8)(255 - (cell[half + i] & 0xff));
                    }
                }
                break;
            }
            // A picture with its own alpha channel is read like a text layer.
            [[fallthrough]];
        case TRANSPARENCY_TEXT:
            for (int x = 0; x < pw; ++x) {
                dst[x] = convert32(src[x]);
                a[x] = (Uint8)(src[x] >> 24);
            }
            break;
        case TRANSPARENCY_TOP_LEFT:
        case TRANSPARENCY_KEY_COLOR:
        case TRANSPARENCY_TOP_RIGHT:
            for (int x = 0; x < pw; ++x) {
                dst[x] = convert32(src[x]);
                // Compared at full 24-bit precision, before the reduction to RGB565, so a shade
                // that merely packs to the same 16 bits as the key stays opaque.
                a[x] = (src[x] & 0xffffff) == key ? 0 : 255;
            }
            break;
        case TRANSPARENCY_MASK_IMAGE:
            if (mask) {
                // The mask is tiled over every cell from the cell's left edge;
                // columns left over after the last whole cell continue the
                // last cell's tiling.
                for (int x = 0; x < pw; ++x) {
                    // With pw 10 and 3 cells, cw is 3: column 4 reads mask column 1, and the
                    // leftover column 9 reads 9 - 2 * 3 = 3. When there are more cells than
                    // columns cw is 0, and x is used directly to avoid a division by zero.
                    int i = cw > 0 ? (x < cells * cw ? x % cw : x - (cells - 1) * cw) : x;
                    const Uint32* m = row32(mask, y % mask->h);
                    dst[x] = convert32(src[x]);
                    a[x] = (Uint8)(255 - (m[i % mask->w] & 0xff));
                }
                break;
            }
            // Without its mask the picture is shown opaque rather than with
            // whatever the fresh allocation held.
            [[fallthrough]];
        default:
            for (int x = 0; x < pw; ++x) {
                dst[x] = convert32(src[x]);
                a[x] = 255;
            }
            break;
        }
    }

    SDL_UnlockSurface(image);
    if (mask) SDL_UnlockSurface(mask);
    SDL_UnlockSurface(picture);
}

// Covers the whole picture, not just the current cell. The alpha plane has no row padding, so one
// memset reaches all of it.
void AnimationInfo::fill(Uint8 r, Uint8 g, Uint8 b, Uint8 a)
{
    if (!image) return;
    SDL_LockSurface(image);
    const Uint16 c = packRgb565(r, g, b);
    for (int y = 0; y < image->h; ++y) {
        Uint16* dst = row16(image, y);
        std::fill(dst, dst + image->w, c);
    }
    std::memset(alpha_plane, a, (size_t)image->w * image->h);
    SDL_UnlockSurface(image);
}

// Copies 16-bit pixels unconverted and makes the copied area opaque. A null src_rect means the
// whole source, and a null dst_rect or its position means the top-left corner; the size in
// dst_rect is ignored.
void AnimationInfo::copySurface(SDL_Surface* src, SDL_Rect* src_rect, SDL_Rect* dst_rect)
{
    if (!is16(src) || !image) return;
    int dx = dst_rect ? dst_rect->x : 0;
    int dy = dst_rect ? dst_rect->y : 0;
    int sx = src_rect ? src_rect->x : 0;
    int sy = src_rect ? src_rect->y : 0;
    int w = src_rect ? src_rect->w : src->w;
    int h = src_rect ? src_rect->h : src->h;
    if (sx >= src->w || sy >= src->h) return;
    // Negative origins on either side are cut off rather than read or
    // written outside the surfaces.
    if (sx < 0) { w += sx; dx -= sx; sx = 0; }
    if (sy < 0) { h += sy; dy -= sy; sy = 0; }
    // Done after the source cuts, since those may already have moved dx to the right. With sx 0,
    // dx -8 and w 20, this leaves sx 8, dx 0 and w 12. If sx passes the source's edge, w turns
    // negative below and nothing is copied.
    if (dx < 0) { w += dx; sx -= dx; dx = 0; }
    if (dy < 0) { h += dy; sy -= dy; dy = 0; }
    w = std::min({w, src->w - sx, image->w - dx});
    h = std::min({h, src->h - sy, image->h - dy});
    if (w <= 0 || h <= 0) return;

    SDL_LockSurface(src);
    SDL_LockSurface(image);
    for (int j = 0; j < h; ++j) {
        const Uint16* s = (const Uint16*)((const Uint8*)src->pixels + (long)(sy + j) * src->pitch) + sx;
        std::memcpy(row16(image, dy + j) + dx, s, (size_t)w * 2);
        std::memset(alpha_plane + (size_t)(dy + j) * image->w + dx, 255, (size_t)w);
    }
    SDL_UnlockSurface(image);
    SDL_UnlockSurface(src);
}

// Holds the index to the existing cells; without cells it becomes 0. The step and the waiting time
// are left as they are.
void AnimationInfo::setCell(int cell)
{
    if (cell < 0)
        cell_index = 0;
    else if (cell >= cell_count)
        cell_index = std::max(0, cell_count - 1);
    else
        cell_index = cell;
}

// Moves one cell on and returns whether a different cell is to be shown. Mode 0 wraps round, mode
// 2 turns back at the ends, and mode 3 stands still. Three cells in mode 2 run 0, 1, 2, 1, 0, 1.
bool AnimationInfo::proceedAnimation()
{
    bool changed = false;
    if (loop_mode != 3 && cell_count >= 2) {
        cell_index = std::max(0, std::min(cell_index, cell_count - 1));
        cell_index += cell_step;
        changed = true;
        if (cell_index < 0) {
            // The turn goes straight to cell 1, so the first cell isn't shown twice in a row. At
            // least two cells are guaranteed by the test above.
            cell_index = 1;
            cell_step = 1;
        } else if (cell_index >= cell_count) {
            if (loop_mode == 0) {
                cell_index = 0;
            } else if (loop_mode == 2) {
                cell_step = -1;
                cell_index = cell_count - 2;
            } else {
                // Loop mode 1 (and any mode a tag could give beyond the
                // known ones) rests on the last cell.
                cell_index = cell_count - 1;
                changed = false;
            }
        }
    }
    // Set even when the cell did not change, so a resting layer gets its cell's duration again.
    // cell_durations must hold cell_count entries.
    if (cell_durations && cell_index >= 0 && cell_index < cell_count)
        time_to_next_cell = cell_durations[cell_index];
    else
        time_to_next_cell = 0;
    return changed;
}

int AnimationInfo::doClipping(SDL_Rect* dst, SDL_Rect* clip, SDL_Rect* clipped)
{
    if (clipped) clipped->x = clipped->y = 0;
    if (!dst || !clip) return -1;
    if (dst->x >= clip->x + clip->w || clip->x >= dst->x + dst->w ||
        dst->y >= clip->y + clip->h || clip->y >= dst->y + dst->h)
        return -1;
    if (dst->x < clip->x) {
        int cut = clip->x - dst->x;
        if (clipped) clipped->x = (Sint16)cut;
        dst->w = (Uint16)(dst->w - cut);
        dst->x = clip->x;
    }
    if (dst->x + dst->w > clip->x + clip->w) dst->w = (Uint16)(clip->x + clip->w - dst->x);
    if (dst->y < clip->y) {
        int cut = clip->y - dst->y;
        if (clipped) clipped->y = (Sint16)cut;
        dst->h = (Uint16)(dst->h - cut);
        dst->y = clip->y;
    }
    if (dst->y + dst->h > clip->y + clip->h) dst->h = (Uint16)(clip->y + clip->h - dst->y);
    if (clipped) {
        clipped->w = dst->w;
        clipped->h = dst->h;
    }
    return 0;
}

// Derives matrix, corners, bounds and inverse from rect, scale and rotation, so it must run again
// after any of these changes. Scales are percent and matrix entries thousandths: a scale of 200
// without rotation gives 2000.
void AnimationInfo::calcAffineMatrix()
{
    long long c = 1000, s = 0;
    if (rotation != 0) {
        // Screen y grows downwards, so with the sign turned a positive rotation is
        // counter-clockwise on the screen.
        double theta = -(double)rotation * M_PI / 180.0;
        c = (long long)(1000.0 * std::cos(theta));
        s = (long long)(1000.0 * std::sin(theta));
    }
    matrix[0][0] = saturate(c * scale_x / 100);
    matrix[0][1] = saturate(-s * scale_y / 100);
    matrix[1][0] = saturate(s * scale_x / 100);
    matrix[1][1] = saturate(c * scale_y / 100);

    const int w = rect.w, h = rect.h;
    const int left = -(w / 2), right = w >> 1, top = -(h / 2), bottom = h >> 1;
    // Corners are relative to the centre, which rect.x and rect.y give here. Their order matters:
    // blendOnSurface2() walks them as edges and takes a descending edge as a left limit and a
    // rising one as a right limit.
    const int local[4][2] = {{left, top}, {left, bottom}, {right, bottom}, {right, top}};
    long long min_x = LLONG_MAX, min_y = LLONG_MAX, max_x = LLONG_MIN, max_y = LLONG_MIN;
    for (int i = 0; i < 4; ++i) {
        long long X = rect.x + ((long long)matrix[0][0] * local[i][0] + (long long)matrix[0][1] * local[i][1]) / 1000;
        long long Y = rect.y + ((long long)matrix[1][0] * local[i][0] + (long long)matrix[1][1] * local[i][1]) / 1000;
        corners[i][0] = saturate(X);
        corners[i][1] = saturate(Y);
        min_x = std::min(min_x, X);
        max_x = std::max(max_x, X);
        min_y = std::min(min_y, Y);
        max_y = std::max(max_y, Y);
    }
    // The box is held to what an SDL_Rect can hold; the screen always lies
    // well inside that range, so nothing visible is lost.
    bounds.x = toSint16(min_x);
    bounds.y = toSint16(min_y);
    // Measured from the clamped origin, so the right edge stays put when the left was held back.
    // The 1 is there because both end columns belong to the box.
    bounds.w = toUint16(max_x - bounds.x + 1);
    bounds.h = toUint16(max_y - bounds.y + 1);

    // The matrix's determinant is this product over 10000, hence the factor below. At 200 percent
    // both ways, 2000 * 10000 / 40000 gives 500, or one half. With a zero scale there is no
    // inverse; the old one stays, and blendOnSurface2() draws nothing then.
    long long det = (long long)scale_x * scale_y;
    if (det == 0) return;
    inverse[0][0] = saturate((long long)matrix[1][1] * 10000 / det);
    inverse[0][1] = saturate(-(long long)matrix[0][1] * 10000 / det);
    inverse[1][0] = saturate(-(long long)matrix[1][0] * 10000 / det);
    inverse[1][1] = saturate((long long)matrix[0][0] * 10000 / det);
}
