// The variables store: integer variables by name in insertion order. A name that begins
// with "g" or "G" is global; globals outlive a story run and are kept in globals.dat.
// Also the value routines that read parameter text as numbers; operands and conditions
// are in Condition.h, which comes with this header.
#pragma once

#include <cstdint>
#include <functional>

#include <QList>
#include <QString>

#include "Condition.h"
#include "StateFields.h"

bool IsGlobalName(QStringView name);

struct TQivVariable
{
    QString Name;
    int32_t Value = 0;

    template <typename S, typename V> static void Fields(S &s, V &v)
    {
        v("name", s.Name, fdDecides);
        v("value", s.Value, fdDecides);
    }

    // A save keeps the locals: the globals have their own file.
    bool InSave() const { return !IsGlobalName(Name); }

    friend bool operator==(const TQivVariable &, const TQivVariable &) = default;
};

class TQivVariables
{
public:
    int Count() const { return static_cast<int>(FItems.size()); }

    const QString &GetName(int index) const;
    int32_t GetValue(int index) const;
    void SetValue(int index, int32_t value);
    void Delete(int index);
    int IndexOf(QStringView name) const;
    int32_t ValueOf(QStringView name) const;
    void SetVar(const QString &name, int32_t value);

    bool IsDefined(QStringView name) const { return IndexOf(name) >= 0; }

    void Define(const QString &name);
    void Undefine(QStringView name);
    void ClearLocals();
    void ClearAll();
    // Replaces every variable with the file's; stops at a bad value, keeping what was read.
    // A file that is no regular file or is larger than MaxGlobalsFileBytes fails to open.
    void LoadFromFile(const QString &path);
    // The same from the file's bytes.
    void LoadFromBytes(const QByteArray &bytes);
    // Writes the globals as UTF-16 LE lines "name=value" + CR LF, replacing the file whole.
    void SaveToFile(const QString &path) const;
    void NotifyChange();

    const QList<TQivVariable> &Items() const { return FItems; }

    // Replaces every variable, in order; told as one change.
    void SetItems(const QList<TQivVariable> &items);
    // Replaces the locals and keeps the globals; told as one change.
    void SetLocals(const QList<TQivVariable> &locals);

    std::function<void(TQivVariables *)> FOnChange;

private:
    void CheckIndex(int index) const;

    QList<TQivVariable> FItems;
};

// Some hundred thousand globals; a larger file was not written by this program.
constexpr qint64 MaxGlobalsFileBytes = qint64(4) << 20;

// The globals file's bytes for these variables (globals only).
QByteArray GlobalsFileBytes(const TQivVariables &vars);

// "true" is 1 and "false" 0 (any case), else an integer; fails on anything else.
int32_t ParseValue(const QString &text);
// An integer, or a failure.
int32_t ParseInteger(const QString &text);
