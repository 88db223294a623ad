// The tagged body of a save (format 2): named sections and named fields, each with its type
// and length, so that a reader passes over what a later minor version added. The types, the
// writer, and the smallest size a record can honestly take, which bounds the counts a reader
// believes. docs/save-format.md describes the form.
#pragma once

#include <cstdint>
#include <string_view>
#include <type_traits>

#include <QByteArray>
#include <QDataStream>
#include <QDateTime>
#include <QIODevice>
#include <QImage>
#include <QList>
#include <QPoint>
#include <QSize>
#include <QString>
#include <QtEndian>

#include "StateFields.h"

enum class TSaveType : quint8
{
    Bool = 1,
    Int = 2,
    UInt = 3,
    Int64 = 4,
    Double = 5,
    Byte = 6,
    Text = 7,
    Bytes = 8,
    Point = 9,
    Size = 10,
    Time = 11,
    Record = 12,
    List = 13,
};

// The type a value of T is saved as. A list of lists is not one.
template <typename T> constexpr TSaveType SaveTypeOf()
{
    using U = std::remove_const_t<T>;
    if constexpr (std::is_same_v<U, bool>) {
        return TSaveType::Bool;
    } else if constexpr (std::is_same_v<U, uint8_t>) {
        return TSaveType::Byte;
    } else if constexpr (std::is_enum_v<U>) {
        static_assert(sizeof(U) <= sizeof(qint32));
        return TSaveType::Int;
    } else if constexpr (std::is_integral_v<U> && std::is_signed_v<U> && sizeof(U) == 4) {
        return TSaveType::Int;
    } else if constexpr (std::is_integral_v<U> && std::is_unsigned_v<U> && sizeof(U) == 4) {
        return TSaveType::UInt;
    } else if constexpr (std::is_integral_v<U> && std::is_signed_v<U> && sizeof(U) == 8) {
        return TSaveType::Int64;
    } else if constexpr (std::is_same_v<U, double>) {
        return TSaveType::Double;
    } else if constexpr (std::is_same_v<U, QString>) {
        return TSaveType::Text;
    } else if constexpr (std::is_same_v<U, QByteArray>) {
        return TSaveType::Bytes;
    } else if constexpr (std::is_same_v<U, QPoint>) {
        return TSaveType::Point;
    } else if constexpr (std::is_same_v<U, QSize>) {
        return TSaveType::Size;
    } else if constexpr (std::is_same_v<U, QDateTime>) {
        return TSaveType::Time;
    } else if constexpr (FieldRecord<U>) {
        return TSaveType::Record;
    } else {
        static_assert(IsFieldList<U> && !IsFieldList<FieldListItem<U>>, "no saved form");
        return TSaveType::List;
    }
}

// The bytes of a field's head: its name's length and name, its type and its length.
constexpr qint64 FieldHeadBytes(std::string_view name)
{
    return 1 + qint64(name.size()) + 1 + 4;
}

// The fewest bytes a value of T takes; for a record, every field a save of the first minor
// version must hold, at its fewest. A count of items is believed only as far as the bytes
// left could hold that many.
template <typename T> qint64 SmallestSaved()
{
    constexpr TSaveType type = SaveTypeOf<T>();
    if constexpr (type == TSaveType::Bool || type == TSaveType::Byte) {
        return 1;
    } else if constexpr (type == TSaveType::Int || type == TSaveType::UInt
        || type == TSaveType::Text || type == TSaveType::Bytes) {
        // A text or a byte array is at least its length.
        return 4;
    } else if constexpr (type == TSaveType::Int64 || type == TSaveType::Double
        || type == TSaveType::Point || type == TSaveType::Size) {
        return 8;
    } else if constexpr (type == TSaveType::Time) {
        // The day (8 bytes), the time (4) and the kind of time (1).
        return 13;
    } else if constexpr (type == TSaveType::List) {
        // The items' type and their count.
        return 1 + 4;
    } else {
        // Worked out once for each type of record: a static of a function is made once.
        static const qint64 smallest = [] {
            qint64 bytes = 0;
            T record {};
            auto add = [&bytes](const char *name, auto &field, TFieldTraits traits = {}) {
                using F = std::remove_reference_t<decltype(field)>;
                if constexpr (!std::is_same_v<std::remove_const_t<F>, QImage>) {
                    if (traits.Saved && traits.Since == 0) {
                        bytes += FieldHeadBytes(name) + SmallestSaved<F>();
                    }
                }
            };
            T::Fields(record, add);
            return bytes;
        }();
        return smallest;
    }
}

class TSaveWriter
{
public:
    // A body of the minor version given, which it begins with.
    explicit TSaveWriter(quint32 minor)
        : FOut(&FBody, QIODevice::WriteOnly)
    {
        FOut.setVersion(QDataStream::Qt_6_4);
        FOut << minor;
    }

    const QByteArray &Body() const { return FBody; }

    // A section, or a field that is a record: write writes its fields.
    template <typename Fn> void Record(std::string_view name, Fn &&write)
    {
        const qsizetype at = Head(name, TSaveType::Record);
        write();
        SetLength(at);
    }

    // A field of one value.
    template <typename T> void Field(std::string_view name, const T &value)
    {
        const qsizetype at = Head(name, SaveTypeOf<T>());
        Value(value);
        SetLength(at);
    }

    // Every field of record that saves hold, as its field list names them.
    template <typename T> void Fields(const T &record) { T::Fields(record, *this); }

    // How a field list calls the writer.
    template <typename F>
    void operator()(const char *name, const F &field, TFieldTraits traits = {})
    {
        if constexpr (std::is_same_v<F, QImage>) {
            // Pictures are named by their files, never stored.
            Q_ASSERT(!traits.Saved);
        } else if (traits.Saved) {
            Field(name, field);
        }
    }

private:
    // Writes the head with a length to come; where the length stands.
    qsizetype Head(std::string_view name, TSaveType type)
    {
        Q_ASSERT(!name.empty() && name.size() <= 255);
        FOut << quint8(name.size());
        FOut.writeRawData(name.data(), int(name.size()));
        FOut << quint8(type) << quint32(0);
        return FBody.size() - 4;
    }

    void SetLength(qsizetype at)
    {
        qToBigEndian<quint32>(quint32(FBody.size() - at - 4), FBody.data() + at);
    }

    template <typename T> void Value(const T &value)
    {
        constexpr TSaveType type = SaveTypeOf<T>();
        if constexpr (type == TSaveType::Record) {
            Fields(value);
        } else if constexpr (type == TSaveType::List) {
            using Item = FieldListItem<T>;
            FOut << quint8(SaveTypeOf<Item>());
            const qsizetype countAt = FBody.size();
            FOut << quint32(0);
            quint32 count = 0;
            for (const Item &item : value) {
                if constexpr (requires { item.InSave(); }) {
                    if (!item.InSave()) {
                        continue;
                    }
                }
                if constexpr (SaveTypeOf<Item>() == TSaveType::Record) {
                    // Each item after its length, so that a reader passes over fields it
                    // does not know in it.
                    FOut << quint32(0);
                    const qsizetype at = FBody.size() - 4;
                    Fields(item);
                    SetLength(at);
                } else {
                    Value(item);
                }
                ++count;
            }
            qToBigEndian<quint32>(count, FBody.data() + countAt);
        } else if constexpr (std::is_enum_v<T>) {
            FOut << qint32(value);
        } else if constexpr (std::is_integral_v<T> && !std::is_same_v<T, bool>) {
            // qint64 and int64_t are different types of one size.
            if constexpr (type == TSaveType::Int64) {
                FOut << qint64(value);
            } else {
                FOut << value;
            }
        } else {
            FOut << value;
        }
    }

    QByteArray FBody;
    QDataStream FOut;
};
