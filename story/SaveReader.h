// Reading a save's body when its size is all that can be trusted: every count and every length
// in it is checked against the bytes left before anything is allocated for it, and the script
// text is inflated up to a limit. Qt's own operator>> for lists reserves whatever count a file
// states, and qUncompress believes the size a file states and then keeps doubling. A tagged
// body (format 2) is read field by field: each field's length is checked against the bytes
// left in the field around it, and the counts and lengths inside it against its own end.
#pragma once

#include <array>
#include <string_view>
#include <type_traits>

#include <QByteArray>
#include <QByteArrayView>
#include <QDataStream>
#include <QDateTime>
#include <QList>
#include <QPair>
#include <QPoint>
#include <QSize>
#include <QString>

#include "SaveFields.h"

class QIODevice;

class TSaveReader
{
public:
    // Reads device from where it stands up to the position end, the body's end.
    TSaveReader(QIODevice &device, qint64 end);

    // False once anything was damaged, cut short or read past the body's end.
    bool Ok() const { return FStream.status() == QDataStream::Ok && Left() >= 0; }

    void Fail() { FStream.setStatus(QDataStream::ReadCorruptData); }

    qint64 Left() const;

    // Values whose size the file does not state are Qt's.
    template <typename T>

    requires(
        std::is_arithmetic_v<
            T> || std::is_same_v<T, QPoint> || std::is_same_v<T, QSize> || std::is_same_v<T, QDateTime>)
        TSaveReader &
        operator>>(T &value)
    {
        FStream >> value;
        return *this;
    }

    TSaveReader &operator>>(QString &text);
    TSaveReader &operator>>(QByteArray &bytes);

    TSaveReader &operator>>(QPair<QString, qint32> &pair)
    {
        return *this >> pair.first >> pair.second;
    }

    // A list as Qt writes it: a 32-bit count, then the items.
    template <typename T> TSaveReader &operator>>(QList<T> &list)
    {
        list.clear();
        const qint64 count = ReadCount(SmallestSize<T>());
        list.reserve(count);
        for (qint64 i = 0; i < count && Ok(); ++i) {
            *this >> list.emplace_back();
        }
        return *this;
    }

    // A 32-bit count of items that take at least itemBytes each: 0, and the reader failed,
    // when the bytes left cannot hold that many.
    qint64 ReadCount(qint64 itemBytes);

    // The length in bytes of the string or byte array that comes next, without reading it:
    // -1 for a null one; -2, and the reader failed, when the bytes left cannot hold it.
    qint64 PeekLength();

    // A field's head in a tagged body.
    struct THead
    {
        std::array<char, 255> NameBytes {};
        quint8 NameSize = 0;
        TSaveType Type = TSaveType::Bool;
        qint64 Length = 0;

        std::string_view Name() const { return std::string_view(NameBytes.data(), NameSize); }
    };

    // The minor version of the tagged body being read: the fields it must hold.
    void SetMinor(quint32 minor) { FMinor = minor; }

    // Reads the head of the next field of the value being read: false at its end, and when
    // the head is damaged or its length passes that end (the reader then failed).
    bool NextHead(THead &head);
    // Reads from now on in a value of length bytes, just after its head; returns the end of
    // the value around it, for Leave.
    qint64 Enter(qint64 length);
    // Back in the value around; the one left must have been read to its end.
    void Leave(qint64 outerEnd);
    // Passes over the rest of the value being read.
    void SkipRest();

    // Reads the fields of record up to the end of the value being read. A field that its list
    // does not have is offered to other(head), which reads it and returns true, or returns
    // false and it is passed over; one of a type other than its list's, one that comes twice,
    // and one missing that the body's minor version holds make the body damaged.
    template <typename T, typename Other> void ReadFields(T &record, Other &&other)
    {
        quint64 seen = 0;
        THead head;
        while (NextHead(head)) {
            const qint64 outer = Enter(head.Length);
            int index = 0;
            bool known = false;
            auto read = [&](const char *name, auto &field, TFieldTraits traits = {}) {
                const int at = index++;
                Q_ASSERT(at < 64);
                if (known || !traits.Saved || head.Name() != std::string_view(name)) {
                    return;
                }
                known = true;
                using F = std::remove_reference_t<decltype(field)>;
                if constexpr (!std::is_same_v<F, QImage>) {
                    if ((seen & (quint64(1) << at)) != 0 || head.Type != SaveTypeOf<F>()) {
                        Fail();
                        return;
                    }
                    seen |= quint64(1) << at;
                    ReadValue(field);
                }
            };
            T::Fields(record, read);
            if (!known && !other(head)) {
                SkipRest();
            }
            Leave(outer);
            if (!Ok()) {
                return;
            }
        }
        int index = 0;
        auto held = [&](const char *, auto &, TFieldTraits traits = {}) {
            const int at = index++;
            if (traits.Saved && traits.Since <= FMinor && (seen & (quint64(1) << at)) == 0) {
                Fail();
            }
        };
        T::Fields(record, held);
    }

    template <typename T> void ReadFields(T &record)
    {
        ReadFields(record, [](const THead &) { return false; });
    }

private:
    template <typename T> void ReadValue(T &value)
    {
        constexpr TSaveType type = SaveTypeOf<T>();
        if constexpr (type == TSaveType::Record) {
            ReadFields(value);
        } else if constexpr (type == TSaveType::List) {
            using Item = FieldListItem<T>;
            constexpr bool records = SaveTypeOf<Item>() == TSaveType::Record;
            quint8 itemType = 0;
            FStream >> itemType;
            value.clear();
            if (!Ok() || itemType != quint8(SaveTypeOf<Item>())) {
                Fail();
                return;
            }
            // A record's item comes after its length.
            const qint64 count = ReadCount(SmallestSaved<Item>() + (records ? 4 : 0));
            value.reserve(count);
            for (qint64 i = 0; i < count && Ok(); ++i) {
                Item &item = value.emplace_back();
                if constexpr (records) {
                    quint32 length = 0;
                    FStream >> length;
                    if (!Ok() || qint64(length) > Left()) {
                        Fail();
                        return;
                    }
                    const qint64 outer = Enter(length);
                    ReadFields(item);
                    Leave(outer);
                } else {
                    ReadValue(item);
                }
            }
        } else if constexpr (std::is_enum_v<T>) {
            qint32 number = 0;
            FStream >> number;
            value = static_cast<T>(number);
            if (!ValidInSave(value)) {
                Fail();
            }
        } else if constexpr (type == TSaveType::Int) {
            qint32 number = 0;
            FStream >> number;
            value = number;
        } else if constexpr (type == TSaveType::UInt) {
            quint32 number = 0;
            FStream >> number;
            value = number;
        } else if constexpr (type == TSaveType::Int64) {
            qint64 number = 0;
            FStream >> number;
            value = number;
        } else if constexpr (type == TSaveType::Byte) {
            quint8 number = 0;
            FStream >> number;
            value = number;
        } else {
            *this >> value;
        }
    }

    template <typename T> static constexpr qint64 SmallestSize()
    {
        // A string is at least its length.
        if constexpr (std::is_same_v<T, QString>) {
            return 4;
        } else if constexpr (std::is_same_v<T, QPair<QString, qint32>>) {
            return 8;
        } else {
            static_assert(std::is_arithmetic_v<T>);
            return sizeof(T);
        }
    }

    QDataStream FStream;
    qint64 FEnd = 0;
    quint32 FMinor = 0;
};

// Inflates text compressed by qCompress (its size big-endian in four bytes, then a zlib
// stream) into out; false when the stated size passes maxBytes, or the stream is damaged or
// would give more than it states. Inflating stops at that point: a stream that would give
// gigabytes costs no more than maxBytes.
bool InflateCompressed(QByteArrayView packed, qint64 maxBytes, QByteArray &out);
