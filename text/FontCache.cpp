// Opening the game's font at the sizes the text areas ask for.
#include "text/FontInfo.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "platform/FilePath.h"

FontInfo::FontContainer FontInfo::root_font_container;

TTF_Font* FontInfo::openFont(const char* path, int ratio1, int ratio2)
{
    const int size = std::min(font_size[0], font_size[1]);

    FontContainer* node = root_font_container.next;
    FontContainer* last = &root_font_container;
    for (; node; last = node, node = node->next)
        if (node->size == size) break;
    if (node && node->font) {
        font = node->font;
        return font;
    }
    if (!node) {
        node = new FontContainer;
        node->size = size;
        last->next = node;
    }
    // A size whose open failed keeps its node with no handle and is tried
    // again on the next request, so a font file that was missing for a
    // moment does not stay lost for the rest of the run.
    font = nullptr;
    if (!path) return nullptr;

    // Games made on a case-insensitive file system may name "default.ttf"
    // in any case; an exact path is found as it is.
    std::string host = platform::resolvePath(path);
    if (host.empty()) host = path;
    FILE* fp = std::fopen(host.c_str(), "r");
    if (!fp) return nullptr;
    std::fclose(fp);

    long long points = static_cast<long long>(size);
    if (ratio1 > 0 && ratio2 > 0) points = points * ratio1 / ratio2;
    points = std::clamp<long long>(points, MIN_POINT_SIZE, MAX_POINT_SIZE);

    node->font = TTF_OpenFont(host.c_str(), static_cast<int>(points));
    font = node->font;
    return font;
}
