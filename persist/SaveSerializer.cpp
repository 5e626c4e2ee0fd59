/*
 * Turns the items of a save into bytes and back. The mode fixed at construction decides whether a
 * call counts, stores or fetches, so one sequence of calls serves for sizing, writing and loading.
 * The calls share one position; flags, coordinates and colours come down to the int and byte
 * items, which move it. When reading, an item that does not fit sends the position to the end, so
 * later items that need bytes fail too and the caller can look at problem() once after the walk.
 */
#include "persist/SaveSerializer.h"

#include <climits>
#include <cstring>

namespace {

int clampToInt(long long v) { return static_cast<int>(v < INT_MIN ? INT_MIN : v > INT_MAX ? INT_MAX : v); }

const char* const CUT_SHORT = "the file ends before the snapshot does";

}  // namespace

SaveSerializer::SaveSerializer(Mode mode, unsigned char* out, const unsigned char* in, int length, int version,
                               Scale scale)
    : mode_(mode), out_(out), in_(in), length_(length < 0 ? 0 : length), version_(version), scale_(scale)
{
    // A scale with a zero or negative part falls back to 1:1, since toScreen and toScript divide
    // by these numbers.
    if (scale_.num <= 0 || scale_.den <= 0) scale_ = Scale{};
}

SaveSerializer SaveSerializer::counter(int version, Scale scale)
{
    return SaveSerializer(COUNT, nullptr, nullptr, INT_MAX, version, scale);
}

SaveSerializer SaveSerializer::writer(unsigned char* out, int capacity, int version, Scale scale)
{
    return SaveSerializer(WRITE, out, nullptr, out ? capacity : 0, version, scale);
}

SaveSerializer SaveSerializer::reader(const unsigned char* in, int length, int version, Scale scale)
{
    return SaveSerializer(READ, nullptr, in, in ? length : 0, version, scale);
}

// Multiplies in 64 bits before dividing, and the division drops the fraction: at a scale of 3/2, 5
// script units give 15 / 2 = 7.
int SaveSerializer::toScreen(long long script_units) const
{
    return clampToInt(script_units * scale_.num / scale_.den);
}

int SaveSerializer::toScript(long long screen_units) const
{
    return clampToInt(screen_units * scale_.den / scale_.num);
}

bool SaveSerializer::take(int n)
{
    if (remaining() < n) {
        fail(CUT_SHORT);
        pos_ = length_;
        return false;
    }
    return true;
}

void SaveSerializer::put(unsigned char c)
{
    if (mode_ == WRITE && pos_ < length_) out_[pos_] = c;
    // The position moves on even when the byte had no room, which is how fits() can tell that the
    // buffer was too small.
    if (pos_ < INT_MAX) pos_++;
}

void SaveSerializer::i32(int& v, SaveVersions in)
{
    if (!has(in)) return;
    if (mode_ != READ) {
        unsigned u = static_cast<unsigned>(v);
        // Shifting fixes the byte order whatever the machine's own is: 258 is stored as 2, 1, 0,
        // 0.
        for (int i = 0; i < 4; i++) put(static_cast<unsigned char>((u >> (8 * i)) & 0xff));
        return;
    }
    if (!take(4)) return;
    unsigned u = 0;
    for (int i = 0; i < 4; i++) u |= static_cast<unsigned>(at(pos_ + i)) << (8 * i);
    pos_ += 4;
    v = static_cast<int>(u);
}

void SaveSerializer::u8(unsigned char& v, SaveVersions in)
{
    if (!has(in)) return;
    if (mode_ != READ) {
        put(v);
        return;
    }
    if (!take(1)) return;
    v = at(pos_++);
}

void SaveSerializer::flag(bool& b, SaveVersions in)
{
    int v = b ? 1 : 0;
    i32(v, in);
    if (reading() && has(in)) b = v == 1;
}

void SaveSerializer::scaled(int& screen, SaveVersions in)
{
    int v = toScript(screen);
    const int before = pos_;
    i32(v, in);
    // An item the version lacks does not move the position. Converting back regardless would round
    // the field: at a scale of 2/1, a 5 would become 2 and then 4.
    if (reading() && pos_ != before) screen = toScreen(v);
}

void SaveSerializer::constant(int v, SaveVersions in) { i32(v, in); }

void SaveSerializer::constantByte(int v, SaveVersions in)
{
    unsigned char c = static_cast<unsigned char>(v);
    u8(c, in);
}

void SaveSerializer::str(std::string& s, SaveVersions in)
{
    if (!has(in)) return;
    if (mode_ != READ) {
        for (char c : s) put(static_cast<unsigned char>(c));
        put(0);
        return;
    }
    const void* nul = remaining() > 0 ? std::memchr(in_ + pos_, 0, static_cast<size_t>(remaining())) : nullptr;
    if (!nul) {
        fail(CUT_SHORT);
        pos_ = length_;
        return;
    }
    const int end = static_cast<int>(static_cast<const unsigned char*>(nul) - in_);
    s.assign(reinterpret_cast<const char*>(in_ + pos_), static_cast<size_t>(end - pos_));
    pos_ = end + 1;
}

void SaveSerializer::colorBytesReversed(unsigned char rgb[3], SaveVersions in)
{
    for (int i = 2; i >= 0; i--) u8(rgb[i], in);
}

void SaveSerializer::colorIntsReversed(unsigned char rgb[3], SaveVersions in)
{
    for (int i = 2; i >= 0; i--) {
        int v = rgb[i];
        const int before = pos_;
        i32(v, in);
        if (reading() && pos_ != before) rgb[i] = static_cast<unsigned char>(v);
    }
}
