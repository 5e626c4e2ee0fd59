// Cutting the script into tokens at the read position.
#include "script/ScriptHandler.h"

#include "graphics/PixelKernels.h"
#include "script/CharClasses.h"
#include "script/IntegerText.h"
#include "text/Encoding.h"

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#include <tmmintrin.h>
#endif

namespace {

constexpr uint8_t BLANK = CharClasses::BLANK;
constexpr uint8_t DIGIT = CharClasses::DIGIT;
constexpr uint8_t NAME = CharClasses::NAME;
constexpr uint8_t LEAD = CharClasses::LEAD;
constexpr uint8_t LINE_END = CharClasses::LINE_END;
constexpr uint8_t PLAIN = CharClasses::PLAIN;

// The longest token: addStringBuffer refuses a byte once a token has this
// many, the NUL after them taking the last place.
constexpr int TOKEN_LIMIT = ScriptHandler::STRING_BUFFER_LENGTH - 1;

// The classes of the running game's encoding, looked up again only when the
// choice of encoding changes.
inline const CharClasses& classes(ScriptHandler& h)
{
    const Encoding* const selected = Encoding::selected();
    if (!h.char_classes || h.classes_selected != selected) {
        const Encoding& encoding = Encoding::current();
        h.char_classes = &CharClasses::of(encoding);
        h.classes_encoding = &encoding;
        h.classes_selected = selected;
    }
    return *h.char_classes;
}

// The form of the row loops in use when the handler read its first token.
inline SimdLevel formOf(ScriptHandler& h)
{
    if (h.tokenizer_form < 0) {
        h.tokenizer_form = static_cast<int>(pixelKernels().level);
        h.tokenizer_packed = static_cast<SimdLevel>(h.tokenizer_form) >= SimdLevel::Avx2;
    }
    return static_cast<SimdLevel>(h.tokenizer_form);
}

// Script text has spare bytes after its end: from a position in it, 16-byte
// loads stay inside the buffer up to its last 16 bytes. Null where they may
// not (other buffers, a script shorter than that), and where the form of the
// row loops chosen for this CPU (or by MORVANE_SIMD) is the plain one: the
// plain form reads byte by byte, SSE2 classifies 16 bytes at a time, AVX2
// and wider also pack them with SSSE3.
inline const char* wideLast(const ScriptHandler& h, bool in_script, bool wide_form)
{
    if (!wide_form || !in_script || h.script_buffer_size < 16) return nullptr;
    return h.script_text + (h.script_buffer_size - 16);
}
inline const char* wideLast(const ScriptHandler& h, const char* p, SimdLevel level)
{
    return wideLast(h, h.isInScript(p), level >= SimdLevel::Sse2);
}

inline bool isBlank(char c) { return c == ' ' || c == '\t'; }
inline void skipBlanks(char*& p)
{
    while (isBlank(*p)) p++;
}
inline bool isDigit(char c) { return c >= '0' && c <= '9'; }
inline char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// The term reader passes the blanks after a variable; English text keeps
// them, so the cursor goes back to the first of them.
inline void keepBlanksAfter(const char* start, char*& p)
{
    while (p > start && isBlank(p[-1])) p--;
}

// In English text a '%' or '?' is a variable only when a number or a name
// follows it ("50% off", "the sky?" keep theirs).
inline bool startsVariable(const CharClasses& cls, char c) { return cls.has(c, NAME); }

// Sets the read mark of the byte at pos, a position in the script;
// kidoku_flag tells whether it was set before. Inline: the tokenizer asks it
// for every token.
inline void markReadInScript(ScriptHandler& h, const char* pos)
{
    size_t offset = static_cast<size_t>(pos - h.script_text);
    if (offset / 8 >= h.kidoku_bits.size()) return;
    unsigned char bit = static_cast<unsigned char>(1u << (offset % 8));
    h.kidoku_flag = (h.kidoku_bits[offset / 8] & bit) != 0;
    h.kidoku_bits[offset / 8] |= bit;
}

inline void markRead(ScriptHandler& h, const char* pos)
{
    if (!h.kidokuskip_flag) return;
    if (!pos) pos = h.current_pos;
    // Tokens read from other buffers (pushCurrent) have no read mark.
    if (h.isInScript(pos)) markReadInScript(h, pos);
}

// Appends n bytes to the token: in one copy where they fit, else byte by
// byte up to the buffer message.
void appendText(ScriptHandler& h, const char* text, size_t n)
{
    if (static_cast<size_t>(h.string_length) + n <= static_cast<size_t>(TOKEN_LIMIT)) {
        char* const to = h.string_buffer + h.string_length;
        for (size_t i = 0; i < n; i++) to[i] = text[i];
        h.string_length += static_cast<int>(n);
        h.string_buffer[h.string_length] = '\0';
        return;
    }
    for (size_t i = 0; i < n; i++) h.addStringBuffer(text[i]);
}

// The number at p and the blanks after it, as the expression reader takes a
// number: its digits wrap at 32 bits.
inline int readNumber(char*& p)
{
    unsigned value = 0;
    for (; isDigit(*p); p++) value = value * 10u + static_cast<unsigned>(*p - '0');
    skipBlanks(p);
    return static_cast<int>(value);
}

// Appends a number in full-width digits of the encoding the token is read
// in (see classes): formatted in place where the widest fits, else through
// the append that knows the limit.
inline void appendInteger(ScriptHandler& h, int value)
{
    if (h.string_length <= TOKEN_LIMIT - (ScriptHandler::INTEGER_TEXT_SIZE - 1)) {
        h.string_length += fullWidthNumber(h.string_buffer + h.string_length, value, *h.classes_encoding);
        return;
    }
    char digits[ScriptHandler::INTEGER_TEXT_SIZE];
    appendText(h, digits, static_cast<size_t>(ScriptHandler::getStringFromInteger(digits, value, -1, false)));
}

#if defined(__SSE2__)
// The 16 bytes at p stored lowered at `out`; returns how many of them, from
// the first, belong to a name (16 when the name goes on). Names are ASCII
// letters, digits and '_' in every encoding.
inline int lowerName16(const char* p, char* out)
{
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    // A byte is a letter where it is one of 'a'-'z' with the case bit set
    // (no other byte is); that range moved to the bottom of the signed range
    // is found by one comparison, and so are the digits.
    const __m128i case_bit = _mm_set1_epi8('a' - 'A');
    const __m128i letter =
        _mm_cmplt_epi8(_mm_add_epi8(_mm_or_si128(v, case_bit), _mm_set1_epi8(static_cast<char>(0x80 - 'a'))),
                       _mm_set1_epi8(static_cast<char>(0x80 + 26)));
    const __m128i digit = _mm_cmplt_epi8(_mm_add_epi8(v, _mm_set1_epi8(static_cast<char>(0x80 - '0'))),
                                         _mm_set1_epi8(static_cast<char>(0x80 + 10)));
    const __m128i name = _mm_or_si128(_mm_or_si128(letter, digit), _mm_cmpeq_epi8(v, _mm_set1_epi8('_')));
    // Letters lowered: the case bit set.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_or_si128(v, _mm_and_si128(letter, case_bit)));
    return __builtin_ctz(~static_cast<unsigned>(_mm_movemask_epi8(name)) | 0x10000u);
}
#endif

// Appends the name at p, lowered, to the token and returns the position
// after it. Bytes are copied in runs while they fit (16 at a time up to
// `wide_last`, see wideLast); at the limit the byte-wise append gives the
// buffer message.
char* appendName(ScriptHandler& h, const CharClasses& cls, char* p, const char* wide_last)
{
    char* const buf = h.string_buffer;
    int len = h.string_length;
#if defined(__SSE2__)
    while (wide_last && p <= wide_last && len <= TOKEN_LIMIT - 16) {
        const int n = lowerName16(p, buf + len);
        len += n;
        p += n;
        if (n < 16) {
            // The name ends here.
            buf[len] = '\0';
            h.string_length = len;
            return p;
        }
    }
#else
    (void)wide_last;
#endif
    uint8_t k;
    while (len < TOKEN_LIMIT && ((k = cls[*p]) & NAME)) buf[len++] = CharClasses::lowerName(*p++, k);
    buf[len] = '\0';
    h.string_length = len;
    while (cls.has(*p, NAME)) h.addStringBuffer(lower(*p++));
    return p;
}

#if defined(__SSE2__)
// One bit for each digit of the 16 bytes: '0'-'9' moved to the bottom of
// the signed range, where one comparison finds them.
inline unsigned digitBits(__m128i v)
{
    const __m128i moved = _mm_add_epi8(v, _mm_set1_epi8(static_cast<char>(0x80 - '0')));
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmplt_epi8(moved, _mm_set1_epi8(static_cast<char>(0x80 + 10)))));
}

// The 16 bytes at q, and the first of them that a text run cannot take in
// one go: every byte below 0x21 but the blanks, every byte from 0x80 up, the
// variable signs and, where they stop the run (`clicks`), the click waits
// (16 when there is none). `blanks` and `digits` get one bit for each blank
// and each digit.
struct WideBytes {
    __m128i bytes;
    int plain_count;
    unsigned blanks;
    unsigned digits;
};

// `clicks`: the click waits '\\' and '@' stop the run too.
template <bool clicks>
inline WideBytes loadWide(const char* q)
{
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
    const __m128i space = _mm_set1_epi8(' ');
    const __m128i blank = _mm_or_si128(_mm_cmpeq_epi8(v, space), _mm_cmpeq_epi8(v, _mm_set1_epi8('\t')));
    __m128i stop = _mm_cmpeq_epi8(_mm_max_epu8(v, space), space);
    stop = _mm_or_si128(stop, _mm_cmpeq_epi8(v, _mm_set1_epi8('%')));
    stop = _mm_or_si128(stop, _mm_cmpeq_epi8(v, _mm_set1_epi8('?')));
    stop = _mm_or_si128(stop, _mm_cmpeq_epi8(v, _mm_set1_epi8('$')));
    if (clicks) {
        stop = _mm_or_si128(stop, _mm_cmpeq_epi8(v, _mm_set1_epi8('\\')));
        stop = _mm_or_si128(stop, _mm_cmpeq_epi8(v, _mm_set1_epi8('@')));
    }
    const unsigned blanks = static_cast<unsigned>(_mm_movemask_epi8(blank));
    // The sign bit of a byte from 0x80 up is a stop bit as it is.
    const unsigned stops = (static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(stop, v))) & ~blanks) | 0x10000u;
    return {v, __builtin_ctz(stops), blanks, digitBits(v)};
}

// loadWide where the CPU has SSSE3: the signs found by one byte shuffle,
// which puts in each lane the sign whose low four bits the lane's byte has
// (0xff, a byte from 0x80 up anyway, where none has).
template <bool clicks>
__attribute__((target("ssse3,popcnt"))) inline WideBytes loadWideShuffled(const char* q)
{
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
    const __m128i space = _mm_set1_epi8(' ');
    const __m128i low_nibbles = _mm_and_si128(v, _mm_set1_epi8(0x0f));
    if constexpr (!clicks) {
        // Without the click waits, the blanks take their places in the
        // shuffle: ' ' 0x20, '\t' 0x09. A byte that matches is a blank where
        // it is no greater than ' '.
        const __m128i table = _mm_setr_epi8(' ', -1, -1, -1, '$', '%', -1, -1, -1, '\t', -1, -1, -1, -1, -1, '?');
        const __m128i match = _mm_cmpeq_epi8(_mm_shuffle_epi8(table, low_nibbles), v);
        const __m128i up_to_space = _mm_cmpeq_epi8(_mm_max_epu8(v, space), space);
        const unsigned blanks = static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(match, up_to_space)));
        const unsigned stops =
            (static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(up_to_space, match), v))) & ~blanks) |
            0x10000u;
        return {v, __builtin_ctz(stops), blanks, digitBits(v)};
    }
    const __m128i blank = _mm_or_si128(_mm_cmpeq_epi8(v, space), _mm_cmpeq_epi8(v, _mm_set1_epi8('\t')));
    // By low four bits: '@' 0x40, '$' 0x24, '%' 0x25, '\\' 0x5c, '?' 0x3f.
    const __m128i signs = _mm_setr_epi8('@', -1, -1, -1, '$', '%', -1, -1, -1, -1, -1, -1, '\\', -1, -1, '?');
    const __m128i sign = _mm_cmpeq_epi8(_mm_shuffle_epi8(signs, low_nibbles), v);
    const __m128i stop = _mm_or_si128(_mm_cmpeq_epi8(_mm_max_epu8(v, space), space), sign);
    const unsigned blanks = static_cast<unsigned>(_mm_movemask_epi8(blank));
    // The sign bit of a byte from 0x80 up is a stop bit as it is.
    const unsigned stops = (static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(stop, v))) & ~blanks) | 0x10000u;
    return {v, __builtin_ctz(stops), blanks, digitBits(v)};
}

// For each 8-bit mask, the indices of its set bits packed from the low byte
// up (0x80, which a byte shuffle turns into 0, after them), plus `first`:
// 0 for the low 8 bytes of 16, 8 for the high ones.
struct PackTable {
    uint64_t entry[256];
    constexpr explicit PackTable(int first) : entry()
    {
        for (int m = 0; m < 256; m++) {
            uint64_t v = 0x8080808080808080ull;
            int k = 0;
            for (int i = 0; i < 8; i++) {
                if (!((m >> i) & 1)) continue;
                v = (v & ~(0xffull << (8 * k))) | (static_cast<uint64_t>(i + first) << (8 * k));
                k++;
            }
            entry[m] = v;
        }
    }
};
constexpr PackTable pack_low(0);
constexpr PackTable pack_high(8);

// Stores the bytes of v whose bit is set in `keep` (16 bits) packed at `out`
// (16 bytes are written, those after the packed ones undefined). Only called
// where the CPU has AVX2, and so SSSE3 and POPCNT.
__attribute__((target("ssse3,popcnt"))) inline void packBytes(__m128i v, unsigned keep, char* out)
{
    const unsigned low = keep & 0xff;
    const unsigned high = (keep >> 8) & 0xff;
    const __m128i order = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(&pack_low.entry[low])),
                                             _mm_loadl_epi64(reinterpret_cast<const __m128i*>(&pack_high.entry[high])));
    const __m128i packed = _mm_shuffle_epi8(v, order);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), packed);
    _mm_storeh_pi(reinterpret_cast<__m64*>(out + __builtin_popcount(low)), _mm_castsi128_ps(packed));
}

// The bytes with tabs turned into spaces.
inline __m128i tabsAsSpaces(__m128i v)
{
    const __m128i tab = _mm_cmpeq_epi8(v, _mm_set1_epi8('\t'));
    return _mm_or_si128(_mm_andnot_si128(tab, v), _mm_and_si128(tab, _mm_set1_epi8(' ')));
}
#endif

// The state of a text run between its bytes.
struct RunState {
    int len;
    // The last byte taken in is a digit of plain text: the blanks after it
    // may bring one space (outside English text, at an odd length).
    bool digit_before;
    // The last plain byte taken in is '_'.
    bool under;
};

// One blank of a run: kept as a space in English text; outside it passed
// over, but for the space a digit before it gets at an odd length (only the
// first blank can bring it: it makes the length even).
inline void takeBlank(char* buf, RunState& s, bool english)
{
    buf[s.len] = ' ';
    s.len += english || (s.digit_before && (s.len & 1));
}

#if defined(__SSE2__)
// The 16-byte step of a run (see copyTextRunIn): the plain bytes and blanks
// of the 16 at q taken in, up to the first byte a run does not take, as the
// byte step takes them. Needs 16 readable bytes at q and 18 free places in
// the token; `pack` where the CPU has SSSE3 and POPCNT. Returns how many
// bytes of q it took. `clicks` as for loadWide.
template <bool pack, bool clicks = true>
__attribute__((always_inline)) inline int takeWide16(const char* q, char* buf, RunState& s, bool english)
{
    WideBytes w;
    if constexpr (pack) w = loadWideShuffled<clicks>(q);
    else w = loadWide<clicks>(q);
    const int n = w.plain_count;
    const unsigned within = (1u << n) - 1;
    const unsigned taken = ~w.blanks & within;
    if (english) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(buf + s.len), tabsAsSpaces(w.bytes));
        s.len += n;
        if (taken) s.under = q[31 - __builtin_clz(taken)] == '_';
    }
    else if (!(w.blanks & within)) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(buf + s.len), w.bytes);
        s.len += n;
        if (n > 0) {
            s.under = q[n - 1] == '_';
            s.digit_before = (w.digits >> (n - 1)) & 1;
        }
    }
    else if constexpr (pack) {
        // The blanks are dropped and the other bytes packed; the first blank
        // after a digit stays, as a space, where the token's length is odd
        // there (see takeBlank). All 16 are packed, so that the shuffle need
        // not wait for where the run stops: what is stored after its last
        // byte is written over or lies past the token's end.
        unsigned keep = ~w.blanks & 0xffffu;
        __m128i bytes = w.bytes;
        if (unsigned after_digit = ((w.digits << 1) | s.digit_before) & w.blanks & within) {
            for (; after_digit; after_digit &= after_digit - 1) {
                const unsigned at = after_digit & (0u - after_digit);
                if ((s.len + __builtin_popcount(keep & (at - 1))) & 1) keep |= at;
            }
            bytes = tabsAsSpaces(bytes);
        }
        packBytes(bytes, keep, buf + s.len);
        s.len += __builtin_popcount(keep & within);
        if (taken) {
            const int last = 31 - __builtin_clz(taken);
            s.under = q[last] == '_';
            s.digit_before = (w.digits >> last) & 1;
        }
    }
    else if (!(((w.digits << 1) | s.digit_before) & w.blanks & within)) {
        // No blank after a digit: the blanks are dropped, the other bytes
        // kept.
        const unsigned keep = ~w.blanks & within;
        for (int i = 0; i < n; i++) {
            buf[s.len] = q[i];
            s.len += (keep >> i) & 1;
        }
        if (keep) {
            const char last = q[31 - __builtin_clz(keep)];
            s.under = last == '_';
            s.digit_before = isDigit(last);
        }
    }
    else {
        // Without a jump per byte: each byte is stored, and the length moves
        // on over those that stay (see takeBlank).
        for (int i = 0; i < n; i++) {
            const char c = q[i];
            const bool blank = (w.blanks >> i) & 1;
            buf[s.len] = blank ? ' ' : c;
            s.len += (!blank) | (s.digit_before & (s.len & 1));
            s.digit_before = blank ? s.digit_before : isDigit(c);
            s.under = blank ? s.under : c == '_';
        }
    }
    return n;
}
#endif

// Where a run ended, and whether the last plain byte it copied was '_'.
struct RunEnd {
    char* p;
    bool under;
};

// Copies the run of display text at p that needs no look beyond its own
// bytes into the token, as the character loop does one byte at a time:
// plain bytes, two-byte characters when `leads` (no click characters to
// watch), blanks as one space each in English text and passed over
// otherwise, with the space a digit before blanks gets at an odd length.
// Stops before any other byte, and while two more bytes fit in the token,
// so that the loop's own appends meet the limit exactly where they always
// did. Where `wide_last` is set (the run lies in a buffer that has 16
// readable bytes at every position up to it), bytes are classified 16 at a
// time. `digit_before` carries on a run that readPlainTextIn began. Returns
// where the run ended and whether the last plain byte copied was '_' (or
// `under` when none was).
template <bool pack>
__attribute__((always_inline)) inline RunEnd copyTextRunIn(ScriptHandler& h, const CharClasses& cls, char* p,
                                                         const char* wide_last, bool english, bool leads, bool under,
                                                         bool digit_before)
{
    char* q = p;
    char* const buf = h.string_buffer;
    RunState s{h.string_length, digit_before, under};
    const bool wide = wide_last && cls.asciiIsPlain();
    while (s.len <= TOKEN_LIMIT - 2) {
#if defined(__SSE2__)
        if (wide && q <= wide_last && s.len <= TOKEN_LIMIT - 18) {
            const int n = takeWide16<pack>(q, buf, s, english);
            // A whole step moves on by 16 as such (see readPlainTextIn).
            if (n == 16) {
                q += 16;
                continue;
            }
            q += n;
        }
#endif
        const char c = *q;
        const uint8_t k = cls[c];
        if (k & PLAIN) {
            buf[s.len++] = c;
            q++;
            s.under = c == '_';
            s.digit_before = (k & DIGIT) != 0;
        }
        else if (k & BLANK) {
            takeBlank(buf, s, english);
            q++;
        }
        else if ((k & LEAD) && leads) {
            // Two-byte characters mostly follow one another: taken here in a
            // row while two more bytes fit.
            do {
                buf[s.len++] = *q++;
                if (!cls.has(*q, LINE_END)) buf[s.len++] = *q++;
            } while (s.len <= TOKEN_LIMIT - 2 && cls.has(*q, LEAD));
            s.digit_before = false;
        }
        else {
            break;
        }
    }
    buf[s.len] = '\0';
    h.string_length = s.len;
    // Stopped at the limit before blanks: they are passed over as above, the
    // space of a digit through the append that knows the limit.
    if (!english && cls.has(*q, BLANK)) {
        if (s.digit_before && (s.len & 1)) h.addStringBuffer(' ');
        while (cls.has(*q, BLANK)) q++;
    }
    return {q, s.under};
}

// The run with the byte shuffle, built for the CPUs that have it (asked only
// where the AVX2 form of the row loops is chosen), and without it.
#if defined(__SSE2__)
__attribute__((target("ssse3,popcnt"))) RunEnd copyTextRunPacked(ScriptHandler& h, const CharClasses& cls, char* p,
                                                                  const char* wide_last, bool english, bool leads,
                                                                  bool under, bool digit_before)
{
    return copyTextRunIn<true>(h, cls, p, wide_last, english, leads, under, digit_before);
}
#else
RunEnd copyTextRunPacked(ScriptHandler& h, const CharClasses& cls, char* p, const char* wide_last, bool english,
                         bool leads, bool under, bool digit_before)
{
    return copyTextRunIn<false>(h, cls, p, wide_last, english, leads, under, digit_before);
}
#endif

RunEnd copyTextRun(ScriptHandler& h, const CharClasses& cls, char* p, const char* wide_last, bool english, bool leads,
                   bool under, bool digit_before)
{
    return copyTextRunIn<false>(h, cls, p, wide_last, english, leads, under, digit_before);
}

#if defined(__SSE2__)
// The two-byte characters at the start of the 16 bytes at q, as the byte
// loop takes them one after the other: a lead byte and a second byte that
// is no line end. Stores the 16 bytes at `out` and returns how many of them
// belong to such characters (an even count, 16 for all). Where the classes'
// lead bytes are two ranges (see CharClasses::leadsRanged).
inline int twoByteRun16(const char* q, char* out, const CharClasses& cls)
{
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
    auto inRange = [&v, &cls](int r) {
        return _mm_cmplt_epi8(_mm_add_epi8(v, _mm_set1_epi8(cls.leadBias(r))), _mm_set1_epi8(cls.leadLimit(r)));
    };
    const unsigned leads = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(inRange(0), inRange(1))));
    const __m128i end = _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\n')), _mm_cmpeq_epi8(v, _mm_setzero_si128()));
    const unsigned ends = static_cast<unsigned>(_mm_movemask_epi8(end));
    // One bit at the first byte of each place of a character where none is.
    const unsigned broken = ((~leads | (ends >> 1)) & 0x5555u) | 0x10000u;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), v);
    return __builtin_ctz(broken);
}

// Where the fast text reader stopped (see readPlainTextIn).
struct TextStop {
    char* p;
    bool done;
    bool digit_before;
};

// Display text read from the script outside English text and text
// subroutines (whose rules the character loop in readToken keeps), in one
// loop: runs of plain bytes, blanks and two-byte characters, "%12" and "$3"
// (`numbers`: the expression reader would not be nested too deeply by
// them), the click waits and the line end, each exactly as the character
// loop takes it. Stops where that loop has to go on: at a sign it reads
// otherwise, with fewer than 18 places left in the token, or in the
// buffer's last bytes, the token so far in the buffer. Returns the byte
// where it stopped, whether the token is complete there, and the run's
// `digit_before` where one was in progress. `pack` as for copyTextRunIn.
template <bool pack>
__attribute__((always_inline)) inline TextStop readPlainTextIn(ScriptHandler& h, const CharClasses& cls, char* p,
                                                               bool numbers)
{
    char* const buf = h.string_buffer;
    const char* const last = h.script_text + (h.script_buffer_size - 16);
    RunState s{h.string_length, false, false};
    bool done = false;
    while (s.len <= TOKEN_LIMIT - 18 && p <= last) {
        char c = *p;
        uint8_t k = cls[c];
        // Signs often follow one another (a line's first byte, a variable
        // after a click wait): no wide step where the first byte stops it.
        if (k & (PLAIN | BLANK)) {
            // A click wait is taken here as a plain byte is: the blanks after
            // it are passed over (it is no digit).
            const int n = takeWide16<pack, false>(p, buf, s, false);
            // After a whole step the next one is loaded 16 bytes on without
            // waiting for the count of this one.
            if (n == 16) {
                p += 16;
                continue;
            }
            p += n;
            c = *p;
            k = cls[c];
        }
        // The wide step stops before every byte from 0x80 up and the
        // controls; a run takes those of them that are plain, and two-byte
        // characters.
        if (k & PLAIN) {
            buf[s.len++] = c;
            p++;
            s.digit_before = (k & DIGIT) != 0;
            continue;
        }
        if (k & LEAD) {
            // The first characters one by one (in text mixed with other
            // bytes most runs are short), then 16 bytes at a time while each
            // character of the 16 starts 18 places before the limit or more,
            // as the loop asks of each one.
            int one_by_one = 4;
            while (s.len <= TOKEN_LIMIT - 18 && cls.has(*p, LEAD)) {
                if (--one_by_one < 0 && cls.leadsRanged()) {
                    while (p <= last && s.len <= TOKEN_LIMIT - 32) {
                        const int n = twoByteRun16(p, buf + s.len, cls);
                        s.len += n;
                        if (n < 16) {
                            p += n;
                            break;
                        }
                        p += 16;
                    }
                    // The rest one by one.
                    one_by_one = TOKEN_LIMIT;
                    continue;
                }
                buf[s.len++] = *p++;
                if (!cls.has(*p, LINE_END)) buf[s.len++] = *p++;
            }
            s.digit_before = false;
            continue;
        }
        // The run ends before c.
        if (c == '\n') {
            buf[s.len++] = '\n';
            if (h.kidokuskip_flag) markReadInScript(h, p);
            p++;
            done = true;
            break;
        }
        if ((c == '%' || c == '$') && isDigit(p[1]) && numbers) {
            p++;
            // readNumber passes the blanks after the number.
            const int no = readNumber(p);
            ScriptHandler::VariableData* const v = h.getVariableData(no);
            if (c == '%') {
                h.current_variable.var_no = no;
                h.current_variable.type = ScriptHandler::VAR_INT;
                if (s.len <= TOKEN_LIMIT - (ScriptHandler::INTEGER_TEXT_SIZE - 1)) {
                    s.len += fullWidthNumber(buf + s.len, v->value, *h.classes_encoding);
                }
                else {
                    buf[s.len] = '\0';
                    h.string_length = s.len;
                    appendInteger(h, v->value);
                    s.len = h.string_length;
                }
            }
            else {
                h.current_variable.type = ScriptHandler::VAR_INT | ScriptHandler::VAR_CONST;
                if (v->text) {
                    buf[s.len] = '\0';
                    h.string_length = s.len;
                    appendText(h, v->text, std::strlen(v->text));
                    s.len = h.string_length;
                }
            }
            s.digit_before = false;
            continue;
        }
        if (c == '\\' || c == '@') {
            buf[s.len++] = c;
            p++;
            skipBlanks(p);
            s.digit_before = false;
            continue;
        }
        done = c == '\0';
        break;
    }
    buf[s.len] = '\0';
    h.string_length = s.len;
    return {p, done, s.digit_before};
}

#endif

}  // namespace

void ScriptHandler::addStringBuffer(char c)
{
    if (string_length >= STRING_BUFFER_LENGTH - 1) errorAndExit("addStringBuffer: string exceeds 2048.");
    string_buffer[string_length++] = c;
    string_buffer[string_length] = '\0';
}

const char* ScriptHandler::saveStringBuffer()
{
    std::memcpy(saved_string_buffer, string_buffer, sizeof(saved_string_buffer));
    return saved_string_buffer;
}

bool ScriptHandler::isName(const char* name) const
{
    return std::strncmp(name, string_buffer, std::strlen(name)) == 0;
}

bool ScriptHandler::compareString(const char* word)
{
    skipBlanks(next_pos);
    size_t n = std::strlen(word);
    for (size_t i = 0; i < n; i++) {
        // The NUL at the end of the script stops the comparison.
        if (lower(next_pos[i]) != word[i]) return false;
    }
    return true;
}

char* ScriptHandler::checkComma(char* pos)
{
    skipBlanks(pos);
    if (*pos == ',') {
        end_flags |= END_COMMA;
        pos++;
        skipBlanks(pos);
    }
    return pos;
}

void ScriptHandler::setCurrent(char* pos) { current_pos = next_pos = pos; }

void ScriptHandler::pushCurrent(char* pos)
{
    pushed_current_pos = current_pos;
    pushed_next_pos = next_pos;
    current_pos = next_pos = pos;
}

void ScriptHandler::popCurrent()
{
    current_pos = pushed_current_pos;
    next_pos = pushed_next_pos;
}

void ScriptHandler::markAsKidoku(const char* pos) { markRead(*this, pos); }

void ScriptHandler::setClickstr(const char* list)
{
    delete[] clickstr_list;
    size_t n = std::strlen(list);
    // Two NULs: the list is read in two-byte entries.
    clickstr_list = new char[n + 2];
    std::memcpy(clickstr_list, list, n);
    clickstr_list[n] = '\0';
    clickstr_list[n + 1] = '\0';
}

int ScriptHandler::checkClickstr(const char* p, bool only_first) const
{
    if (p[0] == '\\' || p[0] == '@') return 1;
    if (!clickstr_list || clickstr_list[0] == '\0') return 0;

    auto inList = [this](const char* q) {
        if (q[0] == '\0') return false;
        for (const char* e = clickstr_list; e[0] != '\0'; e += 2) {
            if (e[0] == q[0] && e[1] == q[1]) return true;
            if (e[1] == '\0') break;
        }
        return false;
    };
    if (!inList(p)) return 0;
    if (only_first) return 2;
    if (p[1] == '\0') return 2;
    if (p[2] == '\\' || p[2] == '@') return 0;
    if (p[2] != '\0' && inList(p + 2)) return 0;
    return 2;
}

const char* ScriptHandler::readLabel()
{
    string_length = 0;
    string_buffer[0] = '\0';
    char* p = next_pos;
    skipBlanks(p);

    if (*p == '$') {
        p++;
        int no = parseInt(&p);
        const char* text = getVariableData(no)->text;
        if (text)
            for (; *text; text++) addStringBuffer(*text);
    }
    else if (*p == '*' || classes(*this).startsName(*p)) {
        if (*p == '*') {
            addStringBuffer('*');
            p++;
            skipBlanks(p);
        }
        p = appendName(*this, classes(*this), p, wideLast(*this, p, formOf(*this)));
    }
    // The terminating NUL counts against the buffer as every append does.
    addStringBuffer('\0');
    string_length--;

    skipBlanks(p);
    if (*p == ',') {
        end_flags |= END_COMMA;
        p++;
        skipBlanks(p);
    }
    next_pos = p;
    return string_buffer;
}

void ScriptHandler::reportUnknownHeading(const char* p)
{
    // Window effects and loops read the same line again and again; one report
    // per script position is enough.
    if (isInScript(p) && !reported_headings.insert(getOffset(p)).second) return;
    std::fprintf(stderr, "readToken: skip unknown heading character %c (%x)\n", *p, static_cast<unsigned char>(*p));
}

const char* ScriptHandler::readTokenOfForm()
{
    return formOf(*this) >= SimdLevel::Avx2 ? readTokenPacked() : readTokenPlain();
}

#if defined(__SSE2__)
__attribute__((target("ssse3,popcnt")))
#endif
const char* ScriptHandler::readTokenPacked()
{
    return readTokenAs<true>();
}

const char* ScriptHandler::readTokenPlain() { return readTokenAs<false>(); }

// The whole token read inline, the fast text loop with it.
template <bool pack>
__attribute__((always_inline)) inline const char* ScriptHandler::readTokenAs()
{
    const CharClasses& cls = classes(*this);
    // readToken took the form.
    const bool wide_form = pack || static_cast<SimdLevel>(tokenizer_form) >= SimdLevel::Sse2;
    current_pos = next_pos;
    char* p = next_pos;
    text_flag = false;
    end_flags = END_NONE;
    current_variable.type = VAR_NONE;

    const bool resumes_text = english_text_flag && text_continues_at && p == text_continues_at;
    text_continues_at = nullptr;
    char c = *p;
    uint8_t k = cls[c];
    if (!resumes_text) {
        while (k & BLANK) k = cls[c = *++p];
    }
    // Blanks never run past the script's end: one answer for the token.
    const bool in_script = isInScript(p);
    if (kidokuskip_flag && in_script) markReadInScript(*this, p);

    while (true) {
        string_length = 0;
        string_buffer[0] = '\0';

        // No ';' opens display text: the comment is looked for after it.
        if ((k & CharClasses::TEXT_START) || (c != ';' && resumes_text && !(k & LINE_END))) {
            // The run the fast reader was in when it stopped.
            bool digit_before = false;
#if defined(__SSE2__)
            if (!english_text_flag && !textgosub_flag && wide_form && in_script && script_buffer_size >= 16 &&
                cls.asciiIsPlain()) {
                const bool numbers = expression_depth <= MAX_EXPRESSION_DEPTH - 2;
                const TextStop stop = readPlainTextIn<pack>(*this, cls, p, numbers);
                p = stop.p;
                if (stop.done) {
                    text_flag = true;
                    break;
                }
                digit_before = stop.digit_before;
            }
#endif
            const bool english = english_text_flag;
            // Click characters are looked for after two-byte characters.
            const bool plain_leads = !(textgosub_flag && clickstr_list);
            const char* const wide_last = wideLast(*this, in_script, wide_form);
            bool go_on = true;
            bool after_underscore = false;
            while (true) {
                const RunEnd run = pack ? copyTextRunPacked(*this, cls, p, wide_last, english, plain_leads,
                                                            after_underscore, digit_before)
                                        : copyTextRun(*this, cls, p, wide_last, english, plain_leads, after_underscore,
                                                      digit_before);
                p = run.p;
                after_underscore = run.under;
                digit_before = false;
                c = *p;
                if (c == '\0' || c == '\n') {
                    if (go_on && c == '\n' && !(textgosub_flag && linepage_flag)) {
                        addStringBuffer('\n');
                        if (kidokuskip_flag && in_script) markReadInScript(*this, p);
                        p++;
                    }
                    break;
                }
                if (cls.has(c, LEAD)) {
                    if (textgosub_flag && !after_underscore && clickstr_list && p[1] != '\0') {
                        for (const char* e = clickstr_list; e[0] != '\0' && e[1] != '\0'; e += 2) {
                            if (e[0] == p[0] && e[1] == p[1]) {
                                if (checkClickstr(p + 2, true) < 1) go_on = false;
                                break;
                            }
                        }
                    }
                    addStringBuffer(*p++);
                    if (*p != '\0' && *p != '\n') addStringBuffer(*p++);
                    if (!english) skipBlanks(p);
                }
                else if ((c == '%' || c == '?') && (!english || startsVariable(cls, p[1]))) {
                    char* const start = p;
                    int value;
                    if (c == '%' && isDigit(p[1]) && expression_depth <= MAX_EXPRESSION_DEPTH - 2) {
                        // "%12": what the expression reader makes of it.
                        p++;
                        const int no = readNumber(p);
                        current_variable.var_no = no;
                        current_variable.type = VAR_INT;
                        value = getVariableData(no)->value;
                    }
                    else {
                        // A copy: the read position stays out of memory.
                        char* q = p;
                        value = parseInt(&q);
                        p = q;
                    }
                    if (english) keepBlanksAfter(start, p);
                    appendInteger(*this, value);
                }
                else if (c == '$') {
                    p++;
                    char* const start = p;
                    int no;
                    if (isDigit(*p) && expression_depth < MAX_EXPRESSION_DEPTH) {
                        no = readNumber(p);
                        current_variable.type = VAR_INT | VAR_CONST;
                    }
                    else {
                        char* q = p;
                        no = parseInt(&q);
                        p = q;
                    }
                    if (english) keepBlanksAfter(start, p);
                    const char* text = getVariableData(no)->text;
                    if (text) appendText(*this, text, std::strlen(text));
                }
                else if (english && isBlank(c)) {
                    addStringBuffer(' ');
                    p++;
                }
                else {
                    if (textgosub_flag && !after_underscore && (c == '\\' || c == '@')) go_on = false;
                    addStringBuffer(c);
                    p++;
                    after_underscore = (c == '_');
                    if (!english && isDigit(c) && isBlank(*p) && string_length % 2 == 1) addStringBuffer(' ');
                }
                if (*p == '\0' || *p == '\n') continue;
                if (!go_on) break;
                if (!english) skipBlanks(p);
            }
            text_flag = true;
            if (english && !go_on && *p != '\n' && *p != '\0') {
                text_continues_at = p;
                next_pos = p;
                return string_buffer;
            }
        }
        else if (c == ';') {
            addStringBuffer(';');
            p++;
            // The comment takes its line end in, and the read position stays
            // on it.
            int len = string_length;
            while (len < TOKEN_LIMIT && !cls.has(*p, LINE_END)) string_buffer[len++] = *p++;
            string_buffer[len] = '\0';
            string_length = len;
            while (*p != '\0') {
                addStringBuffer(*p);
                if (*p == '\n') break;
                p++;
            }
        }
        else if (CharClasses::startsName(k)) {
#if defined(__SSE2__)
            // Most names end inside their first 16 bytes: read here, where
            // 16 bytes can be read (see wideLast).
            int n;
            if (wide_form && in_script && static_cast<size_t>(p - script_text) + 16 <= script_buffer_size &&
                (n = lowerName16(p, string_buffer)) < 16) {
                string_buffer[n] = '\0';
                string_length = n;
                p += n;
            }
            else
#endif
                p = appendName(*this, cls, p, wideLast(*this, in_script, wide_form));
        }
        else if (c == '*') {
            next_pos = p;
            return readLabel();
        }
        else if (c == '\n' || c == '~' || c == ':') {
            addStringBuffer(c);
            if (kidokuskip_flag && in_script) markReadInScript(*this, p);
            p++;
        }
        else if (c != '\0') {
            reportUnknownHeading(p);
            k = cls[c = *++p];
            continue;
        }
        break;
    }

    next_pos = checkComma(p);
    return string_buffer;
}

void ScriptHandler::skipToken()
{
    const CharClasses& cls = classes(*this);
    skipBlanks(current_pos);
    char* p = current_pos;
    bool quoted = false;
    bool two_byte_text = false;
    while (true) {
        char c = *p;
        if (c == '\0') break;
        // The scan stops on the line end even after two-byte text: the line
        // loop counts the lines by the line-end token it reads next.
        if (c == '\n') break;
        if (!quoted && !two_byte_text && (c == ':' || c == ';')) break;
        if (c == '"') {
            quoted = !quoted;
            p++;
        }
        else if (cls.has(c, LEAD)) {
            if (!quoted) two_byte_text = true;
            p++;
            if (*p != '\0' && *p != '\n') p++;
        }
        else {
            p++;
        }
    }
    next_pos = p;
}

void ScriptHandler::skipLine(int n)
{
    char* p = current_pos;
    char* end = getScriptEnd();
    bool in_script = isInScript(p);
    for (int i = 0; i < n; i++) {
        if (in_script) {
            char* lf = static_cast<char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
            if (!lf) {
                p = end;
                break;
            }
            p = lf + 1;
        }
        else {
            while (*p != '\0' && *p != '\n') p++;
            if (*p == '\0') break;
            p++;
        }
    }
    current_pos = next_pos = p;
}
