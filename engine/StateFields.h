// The story's state is listed once, field by field, beside each of its types: a static
// Fields(record, visitor) calls visitor(name, field) or visitor(name, field, traits) for
// every field, and the save file, the explorer's key and the files a save needs follow from
// those lists and the traits declared here.
#pragma once

#include <cstdint>
#include <optional>
#include <type_traits>

#include <QList>

#include "FileKinds.h"

// What a field is, beyond its name and type. The lists combine them with |.
//
// A record (a type with a field list) may also say, for lists of it:
//   bool InKey() const    only the items for which it holds count in the explorer's key;
//   bool InSave() const   only the items for which it holds are written in saves;
//   void Decoded()        called once a save's pictures are decoded into it.
struct TFieldTraits
{
    // The field decides what the story does next: the explorer takes two states that differ
    // in it for two. A record or a list of records decides through those of its own fields
    // that do.
    bool Decides = false;
    // Compared without regard to case where it decides.
    bool NoCase = false;
    // Written in saves; a picture decoded from a file, or a flag for the player's own use, is
    // not, and a state read from a save has the value a new state has.
    bool Saved = true;
    // The field names a file of this kind: a save keeps it relative to the story's folder,
    // refuses to load when it is gone, and decodes it first when it is a picture.
    std::optional<TFileKind> File;
    // The picture decoded from its record's picture file when a save is loaded.
    bool Decoded = false;
    // The minor version of the save format that brought the field: a save of an earlier
    // minor version does not hold it, one of that version or a later one must.
    uint8_t Since = 0;

    constexpr TFieldTraits operator|(const TFieldTraits &other) const
    {
        return TFieldTraits { Decides || other.Decides, NoCase || other.NoCase,
            Saved && other.Saved, other.File ? other.File : File, Decoded || other.Decoded,
            Since > other.Since ? Since : other.Since };
    }
};

inline constexpr TFieldTraits fdDecides = [] {
    TFieldTraits traits;
    traits.Decides = true;
    return traits;
}();
inline constexpr TFieldTraits fdDecidesNoCase = [] {
    TFieldTraits traits = fdDecides;
    traits.NoCase = true;
    return traits;
}();
inline constexpr TFieldTraits fdNotSaved = [] {
    TFieldTraits traits;
    traits.Saved = false;
    return traits;
}();
inline constexpr TFieldTraits fdDecoded = [] {
    TFieldTraits traits = fdNotSaved;
    traits.Decoded = true;
    return traits;
}();

constexpr TFieldTraits FileField(TFileKind kind)
{
    TFieldTraits traits;
    traits.File = kind;
    return traits;
}

inline constexpr TFieldTraits fdPicture = FileField(TFileKind::Picture);
inline constexpr TFieldTraits fdMusic = FileField(TFileKind::Music);
inline constexpr TFieldTraits fdSound = FileField(TFileKind::Sound);

constexpr TFieldTraits fdSince(uint8_t minor)
{
    TFieldTraits traits;
    traits.Since = minor;
    return traits;
}

// A visitor that takes any field and does nothing: what tells a record from a value.
struct TAnyField
{
    template <typename F> void operator()(const char *, F &&, TFieldTraits = {}) { }
};

template <typename T>
concept FieldRecord = requires(T &record, TAnyField &visitor)
{
    T::Fields(record, visitor);
};

template <typename T> struct TIsList : std::false_type
{
    using Item = void;
};

template <typename T> struct TIsList<QList<T>> : std::true_type
{
    using Item = T;
};

template <typename T> constexpr bool IsFieldList = TIsList<std::remove_const_t<T>>::value;

template <typename T> using FieldListItem = typename TIsList<std::remove_const_t<T>>::Item;

// Walks every file field of record and of the records and lists of records in it, calling
// fn(file, kind) with the QString (const as record is) and its kind.
template <typename R, typename Fn> void ForEachFileField(R &record, Fn &&fn)
{
    auto visit = [&fn](const char *, auto &field, TFieldTraits traits = {}) {
        using F = std::remove_const_t<std::remove_reference_t<decltype(field)>>;
        if constexpr (FieldRecord<F>) {
            ForEachFileField(field, fn);
        } else if constexpr (IsFieldList<F>) {
            if constexpr (FieldRecord<FieldListItem<F>>) {
                for (auto &item : field) {
                    ForEachFileField(item, fn);
                }
            }
        } else if constexpr (std::is_same_v<F, QString>) {
            if (traits.File) {
                fn(field, *traits.File);
            }
        }
    };
    std::remove_const_t<R>::Fields(record, visit);
}
