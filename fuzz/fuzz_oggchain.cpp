// Finding the links of a chained Ogg file in any bytes: every link found begins at a page
// that begins a stream, the links are in order inside the file, and the walk reads no more
// than a bounded amount for each page or damaged place.
#include <algorithm>
#include <cstring>

#include "FuzzInput.h"
#include "OggChain.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const auto fileSize = static_cast<int64_t>(size);
    int64_t bytesRead = 0;
    const TReadAt read = [&](int64_t offset, uint8_t *buffer, int64_t count) -> int64_t {
        FUZZ_CHECK(offset >= 0 && count >= 0);
        if (offset >= fileSize) {
            return 0;
        }
        const int64_t n = std::min(count, fileSize - offset);
        std::memcpy(buffer, data + offset, static_cast<size_t>(n));
        bytesRead += n;
        return n;
    };
    const std::vector<int64_t> starts = OggLinkStarts(read, fileSize);
    FUZZ_CHECK(!starts.empty() && starts.front() == 0);
    for (size_t i = 1; i < starts.size(); ++i) {
        FUZZ_CHECK(starts[i] > starts[i - 1] && starts[i] < fileSize);
        FUZZ_CHECK(IsOggPage(data + starts[i], fileSize - starts[i]));
        FUZZ_CHECK((data[starts[i] + 5] & 0x02) != 0);
    }
    // Every page and every damaged place begins at an "OggS" of its own, and each costs at
    // most a header (282 bytes), a whole page (65,307) and a block searched (65,536).
    FUZZ_CHECK(bytesRead <= (fileSize / 4 + 2) * (282 + 65307 + 65536));
    return 0;
}
