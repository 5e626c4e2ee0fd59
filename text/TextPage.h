// The pages of text shown most recently, kept for the lookback, for save
// files and for redrawing the window: a fixed ring of pages, each holding the
// bytes drawn into the window (line ends, indentation spaces and ruby groups
// included, nothing of click points, pauses or colours).
#pragma once

#include <memory>

struct TextPage {
    // A page never holds more than this, whatever window size a script
    // asks for: 128 columns by 127 lines of two-byte cells fit.
    static constexpr int MAX_CAPACITY = 1 << 15;

    TextPage* next = nullptr;
    TextPage* previous = nullptr;
    char* text = nullptr;  // owned, `capacity` bytes
    int capacity = 0;
    int length = 0;
    char* tag = nullptr;  // owned: the name tag of the page, or null

    TextPage() = default;
    ~TextPage();
    TextPage(const TextPage&) = delete;
    TextPage& operator=(const TextPage&) = delete;

    // Stores the byte while there is room; the rest of a full page is dropped.
    void add(char c)
    {
        if (length < capacity) text[length++] = c;
    }
    void add(const char* bytes, int n)
    {
        for (int i = 0; i < n; ++i) add(bytes[i]);
    }
    // Gives the page a buffer of `needed` bytes (held to 0..MAX_CAPACITY),
    // replacing one of another size; the text is emptied and the tag freed.
    void prepare(long long needed);
    // Replaces the tag by the first n bytes of `s` (null: no tag).
    void setTag(const char* s, int n);
};

// Owns the pages of the ring; the engine keeps pointers into it.
class TextPageRing {
public:
    // No ring beyond this is built, whatever `maxkaisoupage` says.
    static constexpr int MAX_PAGES = 10001;

    // Replaces the ring by `count` fresh empty pages (held to 1..MAX_PAGES)
    // linked both ways, the last one's next being the first. Returns the
    // first page.
    TextPage* build(int count);
    TextPage* first() const { return pages_.get(); }
    int size() const { return count_; }
    // Every page emptied; the buffers stay.
    void emptyAll();

private:
    std::unique_ptr<TextPage[]> pages_;
    int count_ = 0;
};
