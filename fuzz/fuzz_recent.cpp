// The recent list as a window reads it: from any bytes at most ten stories, each an absolute
// path on one line and each file once; the list kept from them reads back as the same list.
#include "FuzzInput.h"
#include "KeptFiles.h"
#include "TextFiles.h"

namespace {

constexpr int MaxCount = 10;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const QStringList stories = RecentListFrom(input, MaxCount);
    FUZZ_CHECK(stories.size() <= MaxCount);
    for (const QString &story : stories) {
        FUZZ_CHECK(story.startsWith(QLatin1Char('/')));
        FUZZ_CHECK(!story.contains(QLatin1Char('\n')) && !story.contains(QLatin1Char('\r')));
        FUZZ_CHECK(stories.count(story) == 1);
    }
    // Read again, a path is spelled as it is now; from then on it stays so.
    const QStringList again = RecentListFrom(RecentListBytes(stories), MaxCount);
    FUZZ_CHECK(again.size() <= stories.size());
    FUZZ_CHECK(RecentListFrom(RecentListBytes(again), MaxCount) == again);
    return 0;
}
