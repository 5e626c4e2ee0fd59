// Arbitrary bytes as a picture file: decoded, converted, shrunk, set up as a
// layer in some transparency mode and cell count, then drawn plainly and
// turned. Four leading bytes choose the file name, the scale ratio, the mode,
// the cells and the turn.
#include "graphics/AnimationInfo.h"
#include "graphics/ImageLoader.h"

#include <cstdint>

namespace {

const char* const names[] = {"f.png", "f.jpg", "f.JPG", "f.bmp"};
const int ratios[][2] = {{1, 2}, {2, 5}, {4, 5}, {1, 1}};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4) return 0;
    const uint8_t control[4] = {data[0], data[1], data[2], data[3]};
    data += 4;
    size -= 4;

    // The size limits themselves are unit-tested; here large pictures would
    // only slow every run down.
    int w = 0, h = 0;
    if (probeImageSize(data, size, &w, &h) && (long)w * h > (1L << 18)) return 0;

    static ImageLoader loader;
    bool has_alpha = false;
    const int* ratio = ratios[(control[0] >> 2) & 3];
    SDL_Surface* picture = loader.load(data, size, names[control[0] & 3], &has_alpha, ratio[0],
                                       ratio[1], (control[0] & 16) != 0, true);
    if (!picture) return 0;

    AnimationInfo layer;
    layer.transparency_mode = control[1] % 10;
    layer.cell_count = control[2] % 8;
    layer.setupImage(picture, (control[1] & 0x80) ? picture : nullptr, has_alpha);
    SDL_FreeSurface(picture);

    SDL_Surface* screen = AnimationInfo::allocSurface(64, 48);
    if (!screen) return 0;
    SDL_Rect clip = {-8, -8, 80, 64};
    layer.setCell(control[3] & 7);
    layer.blendOnSurface(screen, (int8_t)control[3], 3, clip, 256);
    layer.rect.x = 32;
    layer.rect.y = 24;
    layer.scale_x = 20 + control[3];
    layer.scale_y = 100;
    layer.rotation = control[3] * 7;
    layer.calcAffineMatrix();
    layer.blendOnSurface2(screen, 32, 24, clip, 128);
    SDL_FreeSurface(screen);
    return 0;
}
