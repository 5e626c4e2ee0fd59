// Pictures from the archive reader, the background layer and the whole-scene
// colour filters, as the engine uses them.
#include "engine/MorvaneLabel.h"

#include "archive/BaseReader.h"
#include "graphics/ColorFilters.h"

#include <cstdio>
#include <cstring>

SDL_Surface* MorvaneLabel::loadImage(const char* name, bool* has_alpha)
{
    // A null name gives no message, as there would be nothing to print in it.
    if (!name) return nullptr;
    BaseReader* reader = script_handler.archive_reader;
    // An empty name would make a loose-file reader look at the directory.
    int length = (reader && name[0]) ? reader->getFileLength(name) : 0;
    // A null reader and an empty name both arrive here as length 0, so they are reported like a
    // missing file. Past this test the cast to size_t cannot turn a negative length into a huge
    // one.
    if (length <= 0) {
        std::fprintf(stderr, " *** can't find file [%s] ***\n", name);
        return nullptr;
    }
    if (filelog_flag)
        script_handler.findAndAddLog(script_handler.log_info[ScriptHandler::FILE_LOG], name, true);

    Uint8* buffer = image_loader.fileBuffer(static_cast<size_t>(length));
    if (!buffer) {
        std::fprintf(stderr, " *** can't load file [%s] ***\n", name);
        return nullptr;
    }
    // Starts as loose, so a reader that leaves the location alone has its picture treated as a
    // loose file's.
    int location = BaseReader::LOCATION_LOOSE;
    int got = reader->getFile(name, buffer, &location);
    SDL_Surface* picture = nullptr;
    if (got > 0 && got <= length)
        picture = image_loader.load(buffer, static_cast<size_t>(got), name, has_alpha, screen_scale_num,
                                    screen_scale_den, disable_rescale_flag, location == BaseReader::LOCATION_LOOSE);
    else
        std::fprintf(stderr, " *** can't load file [%s] ***\n", name);
    // Comes after load has finished with the bytes, and is reached after a failed read too, since
    // the buffer may be a temporary one.
    image_loader.releaseFileBuffer(buffer);
    return picture;
}

void MorvaneLabel::resizeSurface(SDL_Surface* src, SDL_Surface* dst)
{
    image_loader.scaler.resizeSurface(src, dst);
}

void MorvaneLabel::createBackground()
{
    const char* name = background_name ? background_name : "black";
    if (std::strcmp(name, "white") == 0) {
        makeColorBackground(background, screen_width, screen_height, 255, 255, 255);
    }
    else if (std::strcmp(name, "black") == 0) {
        makeColorBackground(background, screen_width, screen_height, 0, 0, 0);
    }
    else if (name[0] == '#') {
        unsigned char color[3];
        readColor(&color, name);
        makeColorBackground(background, screen_width, screen_height, color[0], color[1], color[2]);
    }
    else {
        AnimationInfo picture;
        picture.setImageName(name);
        parseTaggedString(&picture);
        // Set after the tag is parsed, so that copying wins over any mode the tag may choose.
        picture.transparency_mode = AnimationInfo::TRANSPARENCY_COPY;
        setupAnimationInfo(&picture);
        makePictureBackground(background, screen_width, screen_height, picture);
    }
}

void MorvaneLabel::makeMonochromeSurface(SDL_Surface* surface, SDL_Rect& rect)
{
    ::makeMonochromeSurface(surface, rect, monochrome_table);
}

// Without the leading :: the name would mean this member, which takes the same arguments, and the
// call would recurse without end.
void MorvaneLabel::makeNegaSurface(SDL_Surface* surface, SDL_Rect& rect) { ::makeNegaSurface(surface, rect); }

void MorvaneLabel::setMonochrome(Uint8 r, Uint8 g, Uint8 b)
{
    monochrome_flag = true;
    monochrome_color[0] = r;
    monochrome_color[1] = g;
    monochrome_color[2] = b;
    // makeMonochromeSurface only reads this table, so a new colour has to come through here;
    // setting monochrome_color alone would leave the old tint in use.
    buildMonochromeTable(monochrome_table, r, g, b);
}
