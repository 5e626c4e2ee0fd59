/*
 * Builds the ring and manages each page's two buffers. Pages from build have no text buffer, so
 * add drops bytes until prepare has run on that page; building again frees the old pages and
 * leaves earlier pointers to them dangling.
 */
#include "text/TextPage.h"

#include <algorithm>
#include <cstring>

TextPage::~TextPage()
{
    delete[] text;
    delete[] tag;
}

void TextPage::prepare(long long needed)
{
    const int size = static_cast<int>(std::clamp<long long>(needed, 0, MAX_CAPACITY));
    // A page already of this size keeps its buffer.
    if (size != capacity || (!text && size > 0)) {
        delete[] text;
        text = size > 0 ? new char[size] : nullptr;
        capacity = size;
    }
    length = 0;
    setTag(nullptr, 0);
}

void TextPage::setTag(const char* s, int n)
{
    // The old tag goes first, so `s` must not point into it.
    delete[] tag;
    tag = nullptr;
    if (!s) return;
    if (n < 0) n = 0;
    tag = new char[n + 1];
    std::memcpy(tag, s, static_cast<size_t>(n));
    tag[n] = '\0';
}

TextPage* TextPageRing::build(int count)
{
    count = std::clamp(count, 1, MAX_PAGES);
    pages_.reset(new TextPage[count]);
    count_ = count;
    for (int i = 0; i < count; ++i) {
        pages_[i].next = &pages_[(i + 1) % count];
        // Adding count keeps the index from going negative: with 3 pages, page 0 gets (0 + 3 - 1)
        // % 3 = 2.
        pages_[i].previous = &pages_[(i + count - 1) % count];
    }
    return pages_.get();
}

void TextPageRing::emptyAll()
{
    for (int i = 0; i < count_; ++i) pages_[i].length = 0;
}
