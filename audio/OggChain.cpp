#include "OggChain.h"

#include <algorithm>
#include <array>

namespace {

// An Ogg page: "OggS", version 0, flags, granule position (8 bytes), serial number (4),
// sequence number (4), checksum (4), the number of segments, then a length byte for each
// segment, then the segments.
constexpr int HeaderBytes = 27;
constexpr int FlagsAt = 5;
constexpr int ChecksumAt = 22;
constexpr int SegmentsAt = 26;
constexpr uint8_t BeginsStream = 0x02;
constexpr int MaxSegments = 255;
constexpr int64_t MaxPageBytes = HeaderBytes + MaxSegments + MaxSegments * 255;
// Bytes searched at a time for the next page after damaged ones.
constexpr int64_t SearchBlock = 65536;
constexpr std::array<uint8_t, 4> Capture { 'O', 'g', 'g', 'S' };

// Ogg's CRC-32: polynomial 0x04C11DB7, most significant bit first, no reflection, starting
// from 0 and with nothing XORed at the end.
constexpr std::array<uint32_t, 256> CrcTable = [] {
    std::array<uint32_t, 256> table {};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t r = i << 24;
        for (int bit = 0; bit < 8; ++bit) {
            r = (r & 0x80000000u) ? (r << 1) ^ 0x04C11DB7u : r << 1;
        }
        table[i] = r;
    }
    return table;
}();

// The checksum of a whole page, taken with its checksum field as zeros.
bool ChecksumRight(const uint8_t *page, int64_t size)
{
    uint32_t crc = 0;
    for (int64_t i = 0; i < size; ++i) {
        const uint8_t byte = i >= ChecksumAt && i < ChecksumAt + 4 ? 0 : page[i];
        crc = (crc << 8) ^ CrcTable[((crc >> 24) ^ byte) & 0xFF];
    }
    const uint32_t stored = uint32_t(page[ChecksumAt]) | uint32_t(page[ChecksumAt + 1]) << 8
        | uint32_t(page[ChecksumAt + 2]) << 16 | uint32_t(page[ChecksumAt + 3]) << 24;
    return crc == stored;
}

// The offset of the next "OggS" from from on; fileSize when there is none.
int64_t NextCapture(const TReadAt &read, int64_t from, int64_t fileSize)
{
    std::vector<uint8_t> block(static_cast<size_t>(SearchBlock));
    while (from + 4 <= fileSize) {
        const int64_t got = read(from, block.data(), std::min(SearchBlock, fileSize - from));
        if (got < 4) {
            break;
        }
        const uint8_t *begin = block.data();
        const uint8_t *end = begin + got;
        const uint8_t *found = std::search(begin, end, Capture.begin(), Capture.end());
        if (found != end) {
            return from + (found - block.data());
        }
        // A capture pattern may straddle the blocks.
        from += got - 3;
    }
    return fileSize;
}

} // namespace

bool IsOggPage(const uint8_t *bytes, int64_t size)
{
    return size >= HeaderBytes && std::equal(Capture.begin(), Capture.end(), bytes)
        && bytes[4] == 0;
}

std::vector<int64_t> OggLinkStarts(const TReadAt &read, int64_t fileSize)
{
    std::vector<int64_t> starts { 0 };
    std::vector<uint8_t> page(static_cast<size_t>(MaxPageBytes));
    int64_t at = 0;
    // The first page begins the first link.
    bool lastBegan = true;
    // Whether the page at "at" follows a sound page, so that its header can be trusted
    // without its checksum.
    bool inStep = true;
    while (at + HeaderBytes <= fileSize) {
        const int64_t got = read(at, page.data(), HeaderBytes + MaxSegments);
        if (!IsOggPage(page.data(), got)) {
            at = NextCapture(read, at + 1, fileSize);
            inStep = false;
            continue;
        }
        const int segments = page[SegmentsAt];
        if (got < HeaderBytes + segments) {
            break;
        }
        int64_t pageBytes = HeaderBytes + segments;
        for (int i = 0; i < segments; ++i) {
            pageBytes += page[static_cast<size_t>(HeaderBytes) + static_cast<size_t>(i)];
        }
        const bool begins = (page[FlagsAt] & BeginsStream) != 0;
        const bool startsLink = begins && !lastBegan;
        if (!inStep || startsLink) {
            const bool whole
                = at + pageBytes <= fileSize && read(at, page.data(), pageBytes) == pageBytes;
            if (!whole || !ChecksumRight(page.data(), pageBytes)) {
                at = NextCapture(read, at + 1, fileSize);
                inStep = false;
                continue;
            }
        }
        if (startsLink) {
            starts.push_back(at);
        }
        lastBegan = begins;
        inStep = true;
        at += pageBytes;
    }
    return starts;
}
