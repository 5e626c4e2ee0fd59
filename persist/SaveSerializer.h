// One walk over the items of a save snapshot that counts the bytes they
// take, writes them or reads them back, so the layout is written down once.
// Each item names the versions it exists in; an item the version lacks is
// neither written nor read and its field keeps what it held.
//
// Reading never goes past the data: an item that does not fit what is left
// marks the whole read as damaged (the first reason is kept) and leaves its
// field as it was.
#pragma once

#include <string>

// The versions an item exists in: from `since` up to but not including
// `until` (version numbers are major x 100 + minor).
struct SaveVersions {
    int since;
    int until;
};
constexpr SaveVersions saveSince(int version) { return {version, 1 << 30}; }
constexpr SaveVersions saveOnly(int version) { return {version, version + 1}; }
constexpr SaveVersions SAVE_ALWAYS = {0, 1 << 30};

class SaveSerializer {
public:
    enum Mode { COUNT, WRITE, READ };

    // Screen units per script unit: stored coordinates are in script units.
    struct Scale {
        int num = 1;
        int den = 1;
    };

    // Counts the bytes a write would take.
    static SaveSerializer counter(int version, Scale scale);
    // Writes at `out`, which has room for `capacity` bytes; bytes beyond it
    // are counted but not stored (see fits()).
    static SaveSerializer writer(unsigned char* out, int capacity, int version, Scale scale);
    // Reads the `length` bytes at `in`.
    static SaveSerializer reader(const unsigned char* in, int length, int version, Scale scale);

    Mode mode() const { return mode_; }
    bool reading() const { return mode_ == READ; }
    int version() const { return version_; }
    bool has(SaveVersions v) const { return version_ >= v.since && version_ < v.until; }
    // Bytes counted, written or read so far.
    int position() const { return pos_; }
    // Bytes not yet read.
    int remaining() const { return length_ - pos_; }
    // A writer that counted more than it could store has not written a file.
    bool fits() const { return pos_ <= length_; }

    // Reading: the first reason the data can't be a snapshot, or null.
    const char* problem() const { return problem_; }
    void fail(const char* why)
    {
        if (!problem_) problem_ = why;
    }

    // ---- Items ----
    // A little-endian int.
    void i32(int& v, SaveVersions in = SAVE_ALWAYS);
    // A byte.
    void u8(unsigned char& v, SaveVersions in = SAVE_ALWAYS);
    // An int written as 1 or 0, read back as true only when it is exactly 1.
    void flag(bool& b, SaveVersions in = SAVE_ALWAYS);
    // A coordinate or size held in screen units and stored in script units.
    void scaled(int& screen, SaveVersions in = SAVE_ALWAYS);
    // A value the layout fixes: written as given, read and passed over.
    void constant(int v, SaveVersions in = SAVE_ALWAYS);
    void constantByte(int v, SaveVersions in = SAVE_ALWAYS);
    // The bytes and a NUL; an empty string is the NUL alone, and reading
    // takes the bytes up to the next NUL.
    void str(std::string& s, SaveVersions in = SAVE_ALWAYS);
    // An RGB colour stored blue first, as three bytes or as three ints.
    void colorBytesReversed(unsigned char rgb[3], SaveVersions in = SAVE_ALWAYS);
    void colorIntsReversed(unsigned char rgb[3], SaveVersions in = SAVE_ALWAYS);

    // Script units of a stored value, in screen units (and the other way),
    // without overflow.
    int toScreen(long long script_units) const;
    int toScript(long long screen_units) const;

private:
    SaveSerializer(Mode mode, unsigned char* out, const unsigned char* in, int length, int version, Scale scale);
    bool take(int n);
    void put(unsigned char c);
    unsigned char at(int i) const { return in_[i]; }

    Mode mode_;
    unsigned char* out_;
    const unsigned char* in_;
    int length_;
    int pos_ = 0;
    int version_;
    Scale scale_;
    const char* problem_ = nullptr;
};
