// The pages-seen file as the player reads it: any file is read whole or refused by its size,
// gives a key for every eight bytes or, cut short in a key, none; the bytes written for those
// keys give the same keys back, in order, and writing them again the same bytes.
#include <algorithm>

#include "FuzzInput.h"
#include "KeptFiles.h"
#include "TextFiles.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString path = FuzzFile(QStringLiteral("seen.dat"), data, size);
    const TFileBytes file = ReadRegularFile(path, qint64(64) << 20);
    FUZZ_CHECK(file.Status == TFileBytes::Read);
    FUZZ_CHECK(file.Bytes.size() == static_cast<qsizetype>(size));

    std::vector<uint64_t> keys = SeenPagesFrom(file.Bytes);
    FUZZ_CHECK(keys.size() == (size % 8 == 0 ? size / 8 : 0));
    const QByteArray bytes = SeenPagesBytes(keys);
    FUZZ_CHECK(bytes.size() == static_cast<qsizetype>(keys.size() * 8));
    std::sort(keys.begin(), keys.end());
    FUZZ_CHECK(SeenPagesFrom(bytes) == keys);
    FUZZ_CHECK(SeenPagesBytes(SeenPagesFrom(bytes)) == bytes);
    return 0;
}
