// Commands that paint straight into the scene or the display, and the
// screenshots. What they paint stays until the next refresh of that area
// recomposes it from the layers.
#include "engine/MorvaneLabel.h"

#include "platform/FilePath.h"
#include "platform/FolderBoundary.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Script values are pinned to the ends of the range instead of wrapping: 300 gives 255 and -5
// gives 0.
Uint8 toByte(int v) { return (Uint8)std::max(0, std::min(255, v)); }

SDL_Rect screenRect(int w, int h) { return SDL_Rect{0, 0, (Uint16)w, (Uint16)h}; }

// SDL_Rect positions are 16-bit. Without the limit 40000 would wrap to -25536 and land on the
// other side of the screen; here it becomes 32767.
Sint16 toPos(long long v) { return (Sint16)std::max(-32768LL, std::min(32767LL, v)); }

int clampInt(long long v) { return (int)std::max<long long>(INT_MIN, std::min<long long>(INT_MAX, v)); }

// A screenshot larger than this is refused: the script names the size, and a
// 32-bit surface of script-given sides must stay a sane allocation.
const int MAX_SCREENSHOT_SIDE = 2048;

// Where a layer drawn through a given matrix lands: its four corners around
// the centre (rect.x, rect.y) and the box around them, as the transformed
// sprites compute them from their scale and rotation.
void placeByMatrix(AnimationInfo& anim)
{
    const int w = anim.rect.w, h = anim.rect.h;
    const int left = -(w / 2), right = w >> 1, top = -(h / 2), bottom = h >> 1;
    // Corners run top left, bottom left, bottom right, top right, measured from the centre.
    const int local[4][2] = {{left, top}, {left, bottom}, {right, bottom}, {right, top}};
    long long min_x = LLONG_MAX, min_y = LLONG_MAX, max_x = LLONG_MIN, max_y = LLONG_MIN;
    for (int i = 0; i < 4; ++i) {
        // Matrix entries are thousandths, so 1000 keeps a length and 2000 doubles it: a left edge
        // at -50 lands 100 to the left of the centre. The products are taken in 64 bits because
        // the entries come straight from the script.
        long long X = anim.rect.x + ((long long)anim.matrix[0][0] * local[i][0] +
                                     (long long)anim.matrix[0][1] * local[i][1]) / 1000;
        long long Y = anim.rect.y + ((long long)anim.matrix[1][0] * local[i][0] +
                                     (long long)anim.matrix[1][1] * local[i][1]) / 1000;
        anim.corners[i][0] = clampInt(X);
        anim.corners[i][1] = clampInt(Y);
        min_x = std::min(min_x, X);
        max_x = std::max(max_x, X);
        min_y = std::min(min_y, Y);
        max_y = std::max(max_y, Y);
    }
    auto pos = [](long long v) { return (Sint16)std::max(-32768LL, std::min(32767LL, v)); };
    auto len = [](long long v) { return (Uint16)std::max(0LL, std::min(65535LL, v)); };
    anim.bounds.x = pos(min_x);
    anim.bounds.y = pos(min_y);
    // Both extreme corners belong to the box, hence the 1: corners at -50 and 50 span 101 pixels.
    // The length is measured from the already limited bounds.x.
    anim.bounds.w = len(max_x - anim.bounds.x + 1);
    anim.bounds.h = len(max_y - anim.bounds.y + 1);
}

}  // namespace

int MorvaneLabel::ofscopyCommand()
{
    // Brings back into the scene what was painted on the display alone, such as an unstretched
    // blt, so that later drawing builds on it.
    if (display_surface && scene_surface) SDL_BlitSurface(display_surface, nullptr, scene_surface, nullptr);
    return RESULT_CONTINUE;
}

// Turns the picture now on the display into the background layer, by way of the scene. Later
// refreshes then start from that picture.
int MorvaneLabel::bgcopyCommand()
{
    if (!display_surface || !scene_surface) return RESULT_CONTINUE;
    SDL_BlitSurface(display_surface, nullptr, scene_surface, nullptr);
    // The record may still describe the former background, so it is reset to a single opaque cell
    // at the origin before the new picture goes in.
    background.cell_count = 1;
    background.transparency_mode = AnimationInfo::TRANSPARENCY_COPY;
    background.rect.x = 0;
    background.rect.y = 0;
    if (!background.image) {
        // A background that failed to build has no picture to copy into.
        background.allocImage(screen_width, screen_height);
        background.rect.w = (Uint16)screen_width;
        background.rect.h = (Uint16)screen_height;
    }
    SDL_Rect whole = screenRect(screen_width, screen_height);
    SDL_Rect origin = {0, 0, 0, 0};
    background.copySurface(scene_surface, &whole, &origin);
    return RESULT_CONTINUE;
}

// Replaces one key colour in a sprite, or in the text window for number -1, by a vertical
// gradation. The arguments after the number are the first colour, the last colour, the key colour
// and the alpha for the replaced pixels.
int MorvaneLabel::sp_rgb_gradationCommand()
{
    ScriptHandler& h = script_handler;
    int no = h.readInt();
    int v[10];
    // Read before the number is checked, so the script position is past the arguments even when
    // the command is ignored.
    for (int& x : v) x = h.readInt();
    const int r1 = v[0], g1 = v[1], b1 = v[2], r2 = v[3], g2 = v[4], b2 = v[5];
    const Uint8 kr = toByte(v[6]), kg = toByte(v[7]), kb = toByte(v[8]);
    const Uint8 alpha = toByte(v[9]);

    AnimationInfo* anim = nullptr;
    if (no == -1)
        anim = &window_background;
    else if (no >= 0 && no < MAX_SPRITE_NUM)
        anim = &sprites[no];
    else
        std::fprintf(stderr, "sp_rgb_gradation: sprite No. %d is out of range 0-%d; ignored\n", no,
                     MAX_SPRITE_NUM - 1);
    // Both planes are needed, as a replaced pixel gets a new colour in one and a new alpha in the
    // other.
    if (!anim || !anim->image || !anim->alpha_plane) return RESULT_CONTINUE;

    SDL_Surface* s = anim->image;
    const SDL_PixelFormat* f = s->format;
    // Drops the low bits the format can't hold and moves each channel to its place. In a 5-6-5
    // format red 255 becomes 31, shifted up by 11.
    auto pack = [f](int r, int g, int b) {
        return (Uint16)((toByte(r) >> f->Rloss) << f->Rshift | (toByte(g) >> f->Gloss) << f->Gshift |
                        (toByte(b) >> f->Bloss) << f->Bshift);
    };
    // Bits that belong to no channel, like the spare one of a 5-5-5 format, are left out of the
    // comparison.
    const Uint16 mask = (Uint16)(f->Rmask | f->Gmask | f->Bmask);
    // The key is compared in packed form, so colours that differ only in the dropped low bits
    // match as well.
    const Uint16 key = pack(kr, kg, kb);

    SDL_LockSurface(s);
    auto row = [s](int y) { return (Uint16*)((Uint8*)s->pixels + (long)y * s->pitch); };
    // A first pass finds the topmost and lowest rows holding the key colour. The gradation spans
    // those rows rather than the full height of the picture.
    int top = -1, bottom = -1;
    for (int y = 0; y < s->h; y++) {
        const Uint16* p = row(y);
        for (int x = 0; x < s->w; x++)
            if ((p[x] & mask) == key) {
                if (top < 0) top = y;
                bottom = y;
                break;
            }
    }
    // top stays -1 when no pixel has the key colour, and then nothing is painted.
    for (int y = top; top >= 0 && y <= bottom; y++) {
        int r = r1, g = g1, b = b1;
        // With a single row there is nothing to divide by, and it takes the first colour.
        if (bottom > top) {
            // From 0 to 100 over rows 10-20, row 15 gets 100 * 5 / 10 = 50; the last row gets
            // exactly the second colour.
            r = r1 + (r2 - r1) * (y - top) / (bottom - top);
            g = g1 + (g2 - g1) * (y - top) / (bottom - top);
            b = b1 + (b2 - b1) * (y - top) / (bottom - top);
        }
        const Uint16 colour = pack(r, g, b);
        Uint16* p = row(y);
        // The alpha plane has one byte per pixel and no padding, so its rows are s->w apart,
        // unlike the picture's pitch.
        Uint8* a = anim->alpha_plane + (size_t)y * s->w;
        for (int x = 0; x < s->w; x++)
            if ((p[x] & mask) == key) {
                p[x] = colour;
                a[x] = alpha;
            }
    }
    SDL_UnlockSurface(s);
    if (anim->visible) dirty_rect.add(anim->rect);
    return RESULT_CONTINUE;
}

// Copies a part of the button picture to the screen. Equal positive sizes go straight to the
// display; other sizes are stretched into the scene and shown from there. The arguments are the
// target's x, y, width and height, then the same for the source.
int MorvaneLabel::bltCommand()
{
    ScriptHandler& h = script_handler;
    int v[8];
    for (int& x : v) x = scaleToDisplay(h.readInt());
    const int dx = v[0], dy = v[1], dw = v[2], dh = v[3], sx = v[4], sy = v[5], sw = v[6], sh = v[7];
    SDL_Surface* src = btndef_info.image;
    if (!src || !scene_surface || !display_surface) return RESULT_CONTINUE;
    // A zero target size would also be a divisor in the stretching below.
    if (dw == 0 || dh == 0 || sw == 0 || sh == 0) return RESULT_CONTINUE;

    if (dw == sw && dw > 0 && dh == sh && dh > 0) {
        SDL_Rect src_rect = {toPos(sx), toPos(sy), (Uint16)std::min(sw, 65535), (Uint16)std::min(sh, 65535)};
        SDL_Rect dst_rect = {toPos(dx), toPos(dy), 0, 0};
        // The blit leaves in dst_rect what it really covered on the screen.
        if (SDL_BlitSurface(src, &src_rect, display_surface, &dst_rect) == 0 && dst_rect.w && dst_rect.h)
            presenter.present(&dst_rect, 1);
        // Pending rectangles are dropped, or the next flush would compose those areas from the
        // layers over the picture just shown.
        dirty_rect.clear();
        return RESULT_CONTINUE;
    }

    // Stretched (or mirrored, for negative sizes) into the scene.
    const int x0 = std::max(0, std::min(dx, dx + dw)), x1 = std::min(screen_width, std::max(dx, dx + dw));
    // A negative size extends up or left from dy or dx, so the ends are sorted before they are cut
    // to the screen.
    const int y0 = std::max(0, std::min(dy, dy + dh)), y1 = std::min(screen_height, std::max(dy, dy + dh));
    if (x0 >= x1 || y0 >= y1) return RESULT_CONTINUE;
    // The loop below moves raw 16-bit pixels without conversion, so both surfaces have to share
    // one pixel format.
    SDL_LockSurface(src);
    SDL_LockSurface(scene_surface);
    for (int y = y0; y < y1; y++) {
        // Counted from the uncut dy, so a target that starts above the screen shows its lower part
        // instead of sliding down. With sh 100 and dh 200, target row 50 reads source row 25.
        long long src_y = sy + (long long)(y - dy) * sh / dh;
        Uint16* out = (Uint16*)((Uint8*)scene_surface->pixels + (long)y * scene_surface->pitch);
        // Target pixels that fall outside the source picture are painted 0 rather than left as
        // they were.
        const Uint16* in = (src_y >= 0 && src_y < src->h)
                               ? (const Uint16*)((const Uint8*)src->pixels + (long)src_y * src->pitch)
                               : nullptr;
        for (int x = x0; x < x1; x++) {
            long long src_x = sx + (long long)(x - dx) * sw / dw;
            out[x] = (in && src_x >= 0 && src_x < src->w) ? in[src_x] : 0;
        }
    }
    SDL_UnlockSurface(scene_surface);
    SDL_UnlockSurface(src);
    SDL_Rect rect = {(Sint16)x0, (Sint16)y0, (Uint16)(x1 - x0), (Uint16)(y1 - y0)};
    // Mode 0 copies the rectangle to the display without composing the layers over it.
    flushDirect(rect, 0);
    return RESULT_CONTINUE;
}

// Shows the scene exactly as the drawing commands left it. The pending rectangles are dropped,
// since composing them would paint the layers over the result.
int MorvaneLabel::drawCommand()
{
    SDL_Rect rect = screenRect(screen_width, screen_height);
    flushDirect(rect, 0);
    dirty_rect.clear();
    return RESULT_CONTINUE;
}

int MorvaneLabel::drawclearCommand()
{
    if (scene_surface) SDL_FillRect(scene_surface, nullptr, SDL_MapRGBA(scene_surface->format, 0, 0, 0, 0xff));
    return RESULT_CONTINUE;
}

int MorvaneLabel::drawfillCommand()
{
    ScriptHandler& h = script_handler;
    int r = h.readInt();
    int g = h.readInt();
    int b = h.readInt();
    if (scene_surface)
        SDL_FillRect(scene_surface, nullptr,
                     SDL_MapRGBA(scene_surface->format, toByte(r), toByte(g), toByte(b), 0xff));
    return RESULT_CONTINUE;
}

// Paints the background at its own position into the scene only; it reaches the display with a
// later draw or flush.
int MorvaneLabel::drawbgCommand()
{
    SDL_Rect clip = screenRect(screen_width, screen_height);
    background.blendOnSurface(scene_surface, background.rect.x, background.rect.y, clip, 256);
    return RESULT_CONTINUE;
}

int MorvaneLabel::drawbg2Command()
{
    ScriptHandler& h = script_handler;
    int x = scaleToDisplay(h.readInt());
    int y = scaleToDisplay(h.readInt());
    int scale_x = h.readInt();
    int scale_y = h.readInt();
    int rotation = h.readInt();

    AnimationInfo copy(background);  // shares the picture, frees nothing
    copy.rect.x = toPos(x);
    copy.rect.y = toPos(y);
    copy.scale_x = scale_x;
    copy.scale_y = scale_y;
    copy.rotation = rotation;
    // Has to follow the assignments above and precede the blend, as the matrix is worked out from
    // scale and rotation.
    copy.calcAffineMatrix();
    SDL_Rect clip = screenRect(screen_width, screen_height);
    copy.blendOnSurface2(scene_surface, copy.rect.x, copy.rect.y, clip, 256);
    return RESULT_CONTINUE;
}

int MorvaneLabel::drawspCommand()
{
    ScriptHandler& h = script_handler;
    int no = h.readInt();
    int cell = h.readInt();
    int alpha = h.readInt();
    int x = scaleToDisplay(h.readInt());
    int y = scaleToDisplay(h.readInt());
    // Checked after the arguments are read, so an ignored command still leaves the script at the
    // next one.
    if (no < 0 || no >= MAX_SPRITE_NUM) {
        std::fprintf(stderr, "drawsp: sprite No. %d is out of range 0-%d; ignored\n", no, MAX_SPRITE_NUM - 1);
        return RESULT_CONTINUE;
    }
    AnimationInfo& sp = sprites[no];
    // The sprite itself is switched to the wanted cell for this one blend and then put back, so
    // its look in later refreshes doesn't change. Its position isn't touched because x and y go to
    // the blend directly.
    int old_cell = sp.cell_index;
    sp.setCell(cell);
    SDL_Rect clip = screenRect(screen_width, screen_height);
    sp.blendOnSurface(scene_surface, x, y, clip, alpha);
    sp.cell_index = old_cell;
    return RESULT_CONTINUE;
}

int MorvaneLabel::drawsp2Command()
{
    ScriptHandler& h = script_handler;
    int no = h.readInt();
    int cell = h.readInt();
    int alpha = h.readInt();
    int x = scaleToDisplay(h.readInt());
    int y = scaleToDisplay(h.readInt());
    int scale_x = h.readInt();
    int scale_y = h.readInt();
    int rotation = h.readInt();
    if (no < 0 || no >= MAX_SPRITE_NUM) {
        std::fprintf(stderr, "drawsp2: sprite No. %d is out of range 0-%d; ignored\n", no, MAX_SPRITE_NUM - 1);
        return RESULT_CONTINUE;
    }
    // Position, scale and rotation all change here, so the work is done on a copy and nothing has
    // to be restored.
    AnimationInfo copy(sprites[no]);
    copy.setCell(cell);
    copy.rect.x = toPos(x);
    copy.rect.y = toPos(y);
    copy.scale_x = scale_x;
    copy.scale_y = scale_y;
    copy.rotation = rotation;
    copy.calcAffineMatrix();
    SDL_Rect clip = screenRect(screen_width, screen_height);
    copy.blendOnSurface2(scene_surface, x, y, clip, alpha);
    return RESULT_CONTINUE;
}

int MorvaneLabel::drawsp3Command()
{
    ScriptHandler& h = script_handler;
    int no = h.readInt();
    int cell = h.readInt();
    int alpha = h.readInt();
    int x = scaleToDisplay(h.readInt());
    int y = scaleToDisplay(h.readInt());
    int m[4];
    for (int& v : m) v = h.readInt();
    if (no < 0 || no >= MAX_SPRITE_NUM) {
        std::fprintf(stderr, "drawsp3: sprite No. %d is out of range 0-%d; ignored\n", no, MAX_SPRITE_NUM - 1);
        return RESULT_CONTINUE;
    }
    // The product of two thousandths is in millionths; dividing by 1000 brings the determinant
    // back to thousandths. Entries 2000, 0, 0, 1000 give 2000. Very small matrices round to 0 as
    // well: 30, 0, 0, 30 gives 900 / 1000 = 0 and is not drawn.
    long long det = ((long long)m[0] * m[3] - (long long)m[1] * m[2]) / 1000;
    if (det == 0) return RESULT_CONTINUE;  // a flat matrix covers no pixel

    // Drawn from a copy placed by the given matrix: the sprite's own
    // position, scale and corners stay as they are.
    AnimationInfo copy(sprites[no]);
    copy.setCell(cell);
    copy.rect.x = toPos(x);
    copy.rect.y = toPos(y);
    copy.matrix[0][0] = m[0];
    copy.matrix[0][1] = m[1];
    copy.matrix[1][0] = m[2];
    copy.matrix[1][1] = m[3];
    // The inverse leads from a screen pixel back to the picture, also in thousandths. For 2000, 0,
    // 0, 1000 the first entry is 1000 * 1000 / 2000 = 500, half a source pixel per screen pixel. A
    // small determinant can make the quotient too large for an int, hence the limit.
    copy.inverse[0][0] = clampInt((long long)m[3] * 1000 / det);
    copy.inverse[0][1] = clampInt(-(long long)m[1] * 1000 / det);
    copy.inverse[1][0] = clampInt(-(long long)m[2] * 1000 / det);
    copy.inverse[1][1] = clampInt((long long)m[0] * 1000 / det);
    // The transformed blend skips layers without a scale; this one has its
    // matrix instead.
    copy.scale_x = copy.scale_y = 100;
    // Needs the position and matrix set above, and takes the place of the calcAffineMatrix call
    // that drawsp2 makes.
    placeByMatrix(copy);
    SDL_Rect clip = screenRect(screen_width, screen_height);
    copy.blendOnSurface2(scene_surface, x, y, clip, alpha);
    return RESULT_CONTINUE;
}

int MorvaneLabel::drawtextCommand()
{
    SDL_Rect clip = screenRect(screen_width, screen_height);
    text_layer.blendOnSurface(scene_surface, 0, 0, clip, 256);
    return RESULT_CONTINUE;
}

// Keeps a 32-bit copy of the display in screenshot_surface, at the size the script asks for, until
// savescreenshot writes it or the next call replaces it.
int MorvaneLabel::getscreenshotCommand()
{
    ScriptHandler& h = script_handler;
    int w = h.readInt();
    int hh = h.readInt();
    if (disable_rescale_flag) {
        w = scaleToDisplay(w);
        hh = scaleToDisplay(hh);
    }
    // Tested after the scaling, which can itself turn a small size into 0.
    if (w == 0) w = 1;
    if (hh == 0) hh = 1;
    if (w < 0 || hh < 0 || w > MAX_SCREENSHOT_SIDE || hh > MAX_SCREENSHOT_SIDE) {
        std::fprintf(stderr, "getscreenshot: size %dx%d is out of range 1-%d; ignored\n", w, hh,
                     MAX_SCREENSHOT_SIDE);
        return RESULT_CONTINUE;
    }
    if (!display_surface || !format_template_surface) return RESULT_CONTINUE;

    // A surface of the right size is used again; another size is released here and created anew
    // below.
    if (screenshot_surface && (screenshot_surface->w != w || screenshot_surface->h != hh)) {
        SDL_FreeSurface(screenshot_surface);
        screenshot_surface = nullptr;
    }
    if (!screenshot_surface)
        screenshot_surface =
            SDL_CreateRGBSurface(SDL_SWSURFACE, w, hh, 32, 0x00ff0000, 0x0000ff00, 0x000000ff, 0xff000000);
    if (!screenshot_surface) return RESULT_CONTINUE;

    // The display is converted first so that the copying and resizing work on the template's
    // format. The plain copy below relies on that format having four bytes per pixel, laid out
    // like the screenshot's.
    SDL_Surface* converted = SDL_ConvertSurface(display_surface, format_template_surface->format, SDL_SWSURFACE);
    if (!converted) return RESULT_CONTINUE;
    if (converted->w == w && converted->h == hh) {
        SDL_LockSurface(converted);
        SDL_LockSurface(screenshot_surface);
        // Copied row by row, as the two surfaces may pad their rows differently.
        for (int y = 0; y < hh; y++)
            std::memcpy((Uint8*)screenshot_surface->pixels + (long)y * screenshot_surface->pitch,
                        (const Uint8*)converted->pixels + (long)y * converted->pitch, (size_t)w * 4);
        SDL_UnlockSurface(screenshot_surface);
        SDL_UnlockSurface(converted);
    }
    else {
        resizeSurface(converted, screenshot_surface);
    }
    SDL_FreeSurface(converted);

    // The screen is opaque; so is its picture, whatever the conversion left
    // in the alpha byte.
    SDL_LockSurface(screenshot_surface);
    for (int y = 0; y < hh; y++) {
        Uint32* p = (Uint32*)((Uint8*)screenshot_surface->pixels + (long)y * screenshot_surface->pitch);
        for (int x = 0; x < w; x++) p[x] |= 0xff000000u;
    }
    SDL_UnlockSurface(screenshot_surface);
    return RESULT_CONTINUE;
}

// Writes the last screenshot as a BMP file into the save folder. Each refusal prints a message and
// lets the script go on.
int MorvaneLabel::savescreenshotCommand()
{
    std::string file = script_handler.readStr();
    size_t dot = file.rfind('.');
    std::string ext = dot == std::string::npos ? std::string() : file.substr(dot + 1);
    // Only these two spellings pass: "a.Bmp" is refused, and so is a name without a dot, whose
    // extension is empty.
    if (ext != "BMP" && ext != "bmp") {
        std::printf("savescreenshot: file %s is not supported.\n", file.c_str());
        return RESULT_CONTINUE;
    }
    if (!screenshot_surface) {
        std::fprintf(stderr, "savescreenshot: no screenshot has been taken; %s is not written\n", file.c_str());
        return RESULT_CONTINUE;
    }
    // Tested on the name as the script gave it, before the save folder is put in front and before
    // anything is opened.
    if (!platform::staysInsideFolder(file.c_str(), platform::NameUse::Writing)) {
        std::fprintf(stderr, "savescreenshot: %s is outside the game folder; not written\n", file.c_str());
        return RESULT_CONTINUE;
    }
    std::string path = script_handler.save_folder.writePath(archive_path, file.c_str());
    for (char& c : path)
        if (c == '/') c = '\\';
    // A longer name is refused rather than cut short, which would write some
    // other file.
    if (path.size() > 255) {
        std::fprintf(stderr, "savescreenshot: the path of %s is too long; not written\n", file.c_str());
        return RESULT_CONTINUE;
    }
    FILE* fp = platform::openFile(path.c_str(), "wb");
    // The 1 hands fp over to rw, which closes it; fp must not be closed separately after this
    // succeeds.
    SDL_RWops* rw = fp ? SDL_RWFromFP(fp, 1) : nullptr;
    if (!rw) {
        // Without an rw nothing else owns the open file, so it is closed by hand.
        if (fp) std::fclose(fp);
        std::fprintf(stderr, "savescreenshot: can't open %s for writing\n", file.c_str());
        return RESULT_CONTINUE;
    }
    // The last argument makes SDL close rw, and fp with it, whether or not the writing succeeds.
    if (SDL_SaveBMP_RW(screenshot_surface, rw, 1) != 0)
        std::fprintf(stderr, "savescreenshot: can't write %s: %s\n", file.c_str(), SDL_GetError());
    return RESULT_CONTINUE;
}
