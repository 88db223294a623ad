/*
 * Keeps integer variables in one flat list, finds them by exact name, and turns the global ones
 * into file bytes and back. Lookups by name go through IndexOf, and changes end in NotifyChange,
 * which hands the store to the FOnChange callback. Saving picks out the names IsGlobalName
 * accepts; loading empties the store first and then passes each parsed line to SetVar. The two
 * functions at the end read parameter text as numbers and throw when it is not one.
 */
#include "QivVariables.h"

#include <QStringDecoder>
#include <QStringEncoder>

#include "FilenameUtils.h"
#include "QivErrors.h"
#include "TextFiles.h"
#include "TypeUtils.h"

// The first letter alone decides: "gold" and "Gold" are global, "score" is local, and so is an
// empty name.
bool IsGlobalName(QStringView name)
{
    return !name.isEmpty()
        && (name.front() == QLatin1Char('g') || name.front() == QLatin1Char('G'));
}

void TQivVariables::CheckIndex(int index) const
{
    if (index < 0 || index >= Count()) {
        throw EQivError(QStringLiteral("Variable index is out of bounds."));
    }
}

// The reference points into the list, so it must not be kept across a call that adds, removes or
// replaces variables.
const QString &TQivVariables::GetName(int index) const
{
    CheckIndex(index);
    return FItems.at(index).Name;
}

int32_t TQivVariables::GetValue(int index) const
{
    CheckIndex(index);
    return FItems.at(index).Value;
}

void TQivVariables::SetValue(int index, int32_t value)
{
    CheckIndex(index);
    FItems[index].Value = value;
    NotifyChange();
}

void TQivVariables::Delete(int index)
{
    CheckIndex(index);
    FItems.removeAt(index);
    NotifyChange();
}

// A linear, case-sensitive scan: "Score" and "score" are two variables. If a name occurs twice,
// the first one is found.
int TQivVariables::IndexOf(QStringView name) const
{
    const int count = Count();
    for (int i = 0; i < count; ++i) {
        if (FItems.at(i).Name == name) {
            return i;
        }
    }
    return -1;
}

// An undefined variable reads as 0; IsDefined tells it apart from one that holds 0.
int32_t TQivVariables::ValueOf(QStringView name) const
{
    const int index = IndexOf(name);
    return index < 0 ? 0 : FItems.at(index).Value;
}

// An existing variable keeps its place and a new one goes to the end, which preserves insertion
// order.
void TQivVariables::SetVar(const QString &name, int32_t value)
{
    const int index = IndexOf(name);
    if (index >= 0) {
        FItems[index].Value = value;
    } else {
        FItems.append(TQivVariable { name, value });
    }
    NotifyChange();
}

void TQivVariables::Define(const QString &name)
{
    SetVar(name, 1);
    NotifyChange();
}

void TQivVariables::Undefine(QStringView name)
{
    const int index = IndexOf(name);
    // An unknown name changes nothing, so no notification is sent for it.
    if (index >= 0) {
        Delete(index);
    }
}

void TQivVariables::ClearLocals()
{
    FItems.removeIf([](const TQivVariable &var) { return !IsGlobalName(var.Name); });
    NotifyChange();
}

void TQivVariables::SetItems(const QList<TQivVariable> &items)
{
    FItems = items;
    NotifyChange();
}

void TQivVariables::SetLocals(const QList<TQivVariable> &locals)
{
    // The locals are removed here rather than through ClearLocals, which would send a notification
    // of its own.
    FItems.removeIf([](const TQivVariable &var) { return !IsGlobalName(var.Name); });
    for (const TQivVariable &var : locals) {
        // Globals in the list are skipped, and the first of several equal names wins: a=1 followed
        // by a=2 leaves a at 1.
        if (!IsGlobalName(var.Name) && IndexOf(var.Name) < 0) {
            FItems.append(var);
        }
    }
    NotifyChange();
}

void TQivVariables::ClearAll()
{
    FItems.clear();
    NotifyChange();
}

void TQivVariables::NotifyChange()
{
    if (FOnChange) {
        FOnChange(this);
    }
}

QByteArray GlobalsFileBytes(const TQivVariables &vars)
{
    QString text;
    for (int i = 0; i < vars.Count(); ++i) {
        if (IsGlobalName(vars.GetName(i))) {
            text += vars.GetName(i) + QLatin1Char('=') + QString::number(vars.GetValue(i))
                + QStringLiteral("\r\n");
        }
    }
    // No byte-order mark is written. "gold" holding 5 becomes "gold=5" plus CR LF, 8 characters or
    // 16 bytes.
    QStringEncoder encoder(QStringConverter::Utf16LE);
    return encoder.encode(text);
}

void TQivVariables::SaveToFile(const QString &path) const
{
    WriteFileAtomically(path, GlobalsFileBytes(*this));
}

void TQivVariables::LoadFromFile(const QString &path)
{
    // The bytes are read before LoadFromBytes clears the store, so a read that throws leaves the
    // variables as they were.
    LoadFromBytes(ReadFileBytes(path, MaxGlobalsFileBytes));
}

void TQivVariables::LoadFromBytes(const QByteArray &bytes)
{
    // This and each SetVar below notify separately, so a listener sees the store empty and then
    // filling up.
    ClearAll();

    QString text;
    // Every line of the file as written holds a NUL byte ("=" is 3D 00). A file without
    // any is 8-bit text from an editor; reading it as UTF-16 would lose every variable.
    if (!bytes.isEmpty() && !bytes.contains('\0')) {
        text = DecodeText(bytes);
    } else {
        // A byte-order mark stays part of the first name, as the file says; a lone last
        // byte is no code unit and is dropped.
        QStringDecoder decoder(
            QStringConverter::Utf16LE, QStringConverter::Flag::ConvertInitialBom);
        // Clearing the lowest bit rounds the size down to an even number: 7 bytes become 6, three
        // whole code units.
        text = decoder.decode(QByteArrayView(bytes).first(bytes.size() & ~qsizetype(1)));
    }
    for (const QString &line : SplitLines(text)) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        const QString name = eq < 0 ? QString() : line.left(eq);
        // Lines without "=" or with nothing before it are skipped. The first "=" splits, so any
        // later one belongs to the value text.
        if (name.isEmpty()) {
            continue;
        }
        const QString valueText = line.mid(eq + 1);
        int32_t value = 0;
        if (!TryStrToInt(valueText, value)) {
            throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(valueText));
        }
        SetVar(name, value);
    }
}

int32_t ParseValue(const QString &text)
{
    if (SameIdent(text, "true")) {
        return 1;
    }
    if (SameIdent(text, "false")) {
        return 0;
    }
    int32_t value = 0;
    if (!TryStrToInt(text, value)) {
        // This is the base error, so its kind name reads "Exception", unlike the EConvertError a
        // bad line in the globals file raises.
        throw EQivError(QStringLiteral("Cannot interpret value: \"%1\".").arg(text));
    }
    return value;
}

int32_t ParseInteger(const QString &text)
{
    int32_t value = 0;
    if (!TryStrToInt(text, value)) {
        throw EQivError(QStringLiteral("Cannot interpret integer value: \"%1\".").arg(text));
    }
    return value;
}
