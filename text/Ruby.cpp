// Ruby: small reading glyphs spread over a group of body characters.
#include "engine/MorvaneLabel.h"

#include "text/Encoding.h"

int MorvaneLabel::startRuby(const char* after_paren, FontInfo& font)
{
    ruby_stage = 1;
    ruby_font = font;
    ruby_font.font = nullptr;
    for (int i = 0; i < 2; i++) ruby_font.font_size[i] = ruby_size[i] == -1 ? font.font_size[i] / 2 : ruby_size[i];

    ruby_body_count = 0;
    ruby_text_count = 0;
    ruby_text_start = nullptr;
    const char* p = after_paren;
    int stage = 1;
    // The group ends at ')' or at the end of the line: a group left open
    // never reaches into the next line.
    for (; *p && *p != ')' && *p != '\n'; p++) {
        if (stage == 1 && *p == '/') {
            stage = 2;
            ruby_text_start = p + 1;
            continue;
        }
        if (stage == 1)
            ruby_body_count++;
        else
            ruby_text_count++;
    }
    ruby_text_end = p;
    if (!ruby_text_start) ruby_text_start = p;

    ruby_stage = 1;
    ruby_margin = ruby_font.initRuby(font, ruby_body_count / 2, ruby_text_count / 2);
    return ruby_margin;
}

void MorvaneLabel::endRuby(bool flush_now, bool lookback, SDL_Surface* surface, AnimationInfo* layer)
{
    if (ruby_flag && ruby_text_start && ruby_text_end) {
        ruby_font.clear();
        const char* p = ruby_text_start;
        while (p < ruby_text_end) {
            const bool pair = Encoding::current().isLeadByte(static_cast<unsigned char>(*p)) && p + 1 < ruby_text_end;
            const char ch[3] = {p[0], pair ? p[1] : '\0', '\0'};
            drawChar(ch, &ruby_font, flush_now, lookback, surface, layer, nullptr);
            p += pair ? 2 : 1;
        }
    }
    ruby_stage = 0;
}
