/*
 * Splits a command's words into options and positional arguments, then turns option texts into
 * sizes, numbers and colours. The TArgs constructor does all the parsing and fills FOptions and
 * FPositionals; the other methods only read them. The typed readers fetch their text through
 * Value, fall back when the option is absent, and otherwise pass it to the free Parse functions.
 * Those throw a plain TAssetError, which the readers catch and throw again as a TUsageError that
 * names the command and the option.
 */
#include "AssetArgs.h"

#include <algorithm>
#include <cmath>

#include <QCommandLineParser>

// The text is stored as UTF-8 because Message() decodes what() as UTF-8; both sides must use the
// same encoding.
TAssetError::TAssetError(const QString &message)
    : std::runtime_error(message.toUtf8().toStdString())
{ }

TArgs::TArgs(const QString &command, const QStringList &args, const std::vector<TOptionRule> &rules)
    : FCommand(command)
{
    QCommandLineParser parser;
    // Options are always written "--name"; a single dash never starts one.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    for (const TOptionRule &rule : rules) {
        const QString name = QLatin1String(rule.Name);
        // Naming the value is what makes QCommandLineOption expect one; without that name the
        // option is a plain flag.
        parser.addOption(rule.TakesValue
                ? QCommandLineOption(name, QString(), QStringLiteral("value"))
                : QCommandLineOption(name));
    }
    // The parser takes the first word as the program's name.
    if (!parser.parse(QStringList { command } + args)) {
        // The list is empty when parsing failed for another reason, such as a missing value, and
        // then the parser's own text is shown.
        const QStringList unknown = parser.unknownOptionNames();
        throw Error(unknown.isEmpty() ? parser.errorText()
                                      : QStringLiteral("unknown option --%1").arg(unknown.first()));
    }
    FPositionals = parser.positionalArguments();
    for (const TOptionRule &rule : rules) {
        const QString name = QLatin1String(rule.Name);
        if (!parser.isSet(name)) {
            continue;
        }
        // A flag gets a single null string as its value, so that it still leaves one entry in
        // FOptions for Has to find.
        const QStringList values
            = rule.TakesValue ? parser.values(name) : QStringList { QString() };
        // A flag given twice is counted by the parser, not listed as values.
        const qsizetype count
            = rule.TakesValue ? values.size() : args.count(QStringLiteral("--") + name);
        if (!rule.Repeatable && count > 1) {
            throw Error(QStringLiteral("option --%1 given twice").arg(name));
        }
        // Entries are grouped in the order of the rules, not of the command line; the values of
        // one option keep the order in which they were typed.
        for (const QString &value : values) {
            FOptions.emplace_back(name, value);
        }
    }
}

void TArgs::ExpectPositionals(qsizetype count, const char *what) const
{
    if (FPositionals.size() < count) {
        throw Error(QStringLiteral("missing %1").arg(QLatin1String(what)));
    }
    if (FPositionals.size() > count) {
        // The index count is the first surplus word: with count 1 and the words a, b and c, the
        // message names b.
        throw Error(QStringLiteral("unexpected argument \"%1\"").arg(FPositionals.at(count)));
    }
}

bool TArgs::Has(const char *name) const
{
    return std::any_of(FOptions.begin(), FOptions.end(),
        [&](const auto &option) { return option.first == QLatin1String(name); });
}

// An empty optional means the option was not given, which differs from one given with empty text.
// For a repeatable option this is the first value; Values returns them all.
std::optional<QString> TArgs::Value(const char *name) const
{
    for (const auto &[key, value] : FOptions) {
        if (key == QLatin1String(name)) {
            return value;
        }
    }
    return std::nullopt;
}

QStringList TArgs::Values(const char *name) const
{
    QStringList values;
    for (const auto &[key, value] : FOptions) {
        if (key == QLatin1String(name)) {
            values.append(value);
        }
    }
    return values;
}

TUsageError TArgs::Error(const QString &message) const
{
    // The error is only built here; the caller has to throw it.
    return TUsageError(FCommand + QStringLiteral(": ") + message);
}

// The typed readers add the option name to the message of the notation that failed.
QSize TArgs::Size(const char *name, std::optional<QSize> fallback) const
{
    const auto text = Value(name);
    if (!text) {
        // Passing no fallback is how a command makes the option compulsory.
        if (!fallback) {
            throw Error(QStringLiteral("option --%1 is required").arg(QLatin1String(name)));
        }
        return *fallback;
    }
    try {
        return ParseSize(*text);
    } catch (const TAssetError &e) {
        throw Error(QStringLiteral("--%1: %2").arg(QLatin1String(name), e.Message()));
    }
}

int TArgs::Int(const char *name, int fallback, int min, int max) const
{
    // Reading through Real means "1e3" is accepted as 1000 while "2.5" passes the range check and
    // is refused below. The bounds are ints, so a parsed value fits the final cast.
    const double value = Real(name, fallback, min, max);
    if (value != std::trunc(value)) {
        throw Error(QStringLiteral("--%1 must be a whole number").arg(QLatin1String(name)));
    }
    return static_cast<int>(value);
}

double TArgs::Real(const char *name, double fallback, double min, double max) const
{
    const auto text = Value(name);
    if (!text) {
        // The fallback is returned without a range check, so it may lie outside min..max on
        // purpose.
        return fallback;
    }
    try {
        return ParseReal(*text, min, max, QStringLiteral("value"));
    } catch (const TAssetError &e) {
        throw Error(QStringLiteral("--%1: %2").arg(QLatin1String(name), e.Message()));
    }
}

QColor TArgs::Color(const char *name, QColor fallback) const
{
    const auto text = Value(name);
    if (!text) {
        return fallback;
    }
    try {
        return ParseColor(*text);
    } catch (const TAssetError &e) {
        throw Error(QStringLiteral("--%1: %2").arg(QLatin1String(name), e.Message()));
    }
}

QSize ParseSize(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char('x'));
    bool okW = false;
    bool okH = false;
    // Anything but two parts leaves both flags false, so "640" and "1x2x3" fail the same check as
    // "640x", whose second part is empty.
    const int w = parts.size() == 2 ? parts.at(0).toInt(&okW) : 0;
    const int h = parts.size() == 2 ? parts.at(1).toInt(&okH) : 0;
    // Far beyond any screen, but keeps a typo from asking for gigabytes.
    constexpr int MaxSide = 16384;
    if (!okW || !okH || w < 1 || h < 1 || w > MaxSide || h > MaxSide) {
        throw TAssetError(QStringLiteral("\"%1\" is not a size WxH (1 to %2 pixels a side)")
                              .arg(text)
                              .arg(MaxSide));
    }
    return { w, h };
}

QColor ParseColor(const QString &text)
{
    const QColor color = QColor::fromString(text.trimmed());
    if (!color.isValid()) {
        throw TAssetError(
            QStringLiteral("\"%1\" is not a colour (a name, #RRGGBB or #AARRGGBB)").arg(text));
    }
    return color;
}

double ParseReal(const QString &text, double min, double max, const QString &what)
{
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value)) {
        throw TAssetError(QStringLiteral("%1 \"%2\" is not a number").arg(what, text));
    }
    // Both bounds are themselves allowed.
    if (value < min || value > max) {
        throw TAssetError(
            QStringLiteral("%1 %2 is outside %3..%4").arg(what, text).arg(min).arg(max));
    }
    return value;
}

QStringList SplitList(const QString &text)
{
    // Empty items are kept: "a, b,,c" gives a, b, an empty item and c, and an empty text gives one
    // empty item rather than an empty list.
    QStringList items = text.split(QLatin1Char(','));
    for (QString &item : items) {
        item = item.trimmed();
    }
    return items;
}
