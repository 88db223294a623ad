// The state key written as its fields lie in memory and digested.
#include "StateDigest.h"

#include <type_traits>

#include <QByteArray>

namespace {

// The key is only digested, never read back: fields are written as they lie in memory, each
// of a fixed size or after its length, so that two keys are equal only for equal fields. What
// is written follows from the state's field lists: the fields that decide what the story does
// next, and of a list of records, the items that count.
class TKeyWriter
{
public:
    explicit TKeyWriter(QByteArray &bytes)
        : FBytes(bytes)
    { }

    void Number(qint64 value) { Raw(&value, sizeof value); }

    // A null text apart from an empty one, as QString tells them apart.
    void Text(const QString &text)
    {
        Number(text.isNull() ? -1 : text.size());
        Raw(text.constData(), static_cast<size_t>(text.size()) * sizeof(QChar));
    }

    void Variables(const QList<TQivVariable> &vars) { Value(vars, false); }

    template <typename T> void Fields(const T &record) { T::Fields(record, *this); }

    template <typename F>
    void operator()(const char * /*name*/, const F &field, TFieldTraits traits = {})
    {
        if constexpr (std::is_same_v<F, QImage>) {
            // A picture follows from the file it was decoded from.
            Q_ASSERT(!traits.Decides);
        } else if (traits.Decides) {
            Value(field, traits.NoCase);
        }
    }

private:
    template <typename F> void Value(const F &field, bool noCase)
    {
        if constexpr (FieldRecord<F>) {
            Fields(field);
        } else if constexpr (std::is_same_v<F, QString>) {
            Text(noCase ? field.toCaseFolded() : field);
        } else if constexpr (std::is_same_v<F, QList<int>>) {
            // A call stack may be a hundred thousand calls deep.
            Number(field.size());
            Raw(field.constData(), static_cast<size_t>(field.size()) * sizeof(int));
        } else if constexpr (IsFieldList<F>) {
            using Item = FieldListItem<F>;
            if constexpr (requires(const Item &item) { item.InKey(); }) {
                Number(std::count_if(
                    field.cbegin(), field.cend(), [](const Item &item) { return item.InKey(); }));
            } else {
                Number(field.size());
            }
            for (const Item &item : field) {
                if constexpr (requires { item.InKey(); }) {
                    if (!item.InKey()) {
                        continue;
                    }
                }
                Value(item, noCase);
            }
        } else if constexpr (std::is_integral_v<F> || std::is_enum_v<F>) {
            Number(static_cast<qint64>(field));
        } else {
            static_assert(std::is_trivially_copyable_v<F>, "no key for this type");
            Raw(&field, sizeof field);
        }
    }

    void Raw(const void *data, size_t size)
    {
        FBytes.append(static_cast<const char *>(data), static_cast<qsizetype>(size));
    }

    QByteArray &FBytes;
};

} // namespace

TStateDigest StateDigest(const TStoryState &state, const TSavedGlobals &saves)
{
    // Each thread keeps its buffer: a key is written for every branch and every page.
    thread_local QByteArray bytes;
    bytes.resize(0);
    TKeyWriter out(bytes);
    out.Fields(state);
    for (auto it = saves.cbegin(); it != saves.cend(); ++it) {
        out.Text(it.key());
        out.Variables(it.value());
    }
    // Two states are taken for one when their keys agree in two 64-bit hashes of different
    // seeds. If the 128 bits behave as random, the chance that any two of a billion
    // different states agree is below 10^-20, far below that of the machine miscounting,
    // and at worst one state is left unexplored. The hashes are not cryptographic: a story
    // written to make two states collide could, but no story does so by chance. SHA-256
    // would rule even that out, but it digests some 200 MB/s where these do 20 GB/s, and a
    // story a hundred thousand calls deep has a 400 kB key at every branch.
    TStateDigest digest;
    digest.High = qHashBits(bytes.constData(), bytes.size(), 0x243F6A8885A308D3ull);
    digest.Low = qHashBits(bytes.constData(), bytes.size(), 0x13198A2E03707344ull);
    return digest;
}
