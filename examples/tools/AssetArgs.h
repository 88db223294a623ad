// Command-line reading for qivassets: each command declares its options, and the value
// notations the commands share (sizes, colours, numbers in a range) are read here, so every
// command reports a bad argument the same way.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <QColor>
#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>

// A failure that ends the tool; the message is shown as it is.
class TAssetError : public std::runtime_error
{
public:
    explicit TAssetError(const QString &message);

    QString Message() const { return QString::fromUtf8(what()); }
};

// A mistake on the command line; reported with a hint to the usage text.
class TUsageError : public TAssetError
{
public:
    using TAssetError::TAssetError;
};

struct TOptionRule
{
    const char *Name = ""; // without the leading "--"
    bool TakesValue = true;
    bool Repeatable = false;
};

class TArgs
{
public:
    // args are the words after the command name; unknown or repeated options are rejected.
    TArgs(const QString &command, const QStringList &args, const std::vector<TOptionRule> &rules);

    // There must be exactly count positional arguments; what names them when some are missing.
    void ExpectPositionals(qsizetype count, const char *what) const;

    QString Positional(qsizetype index) const { return FPositionals.at(index); }

    bool Has(const char *name) const;
    std::optional<QString> Value(const char *name) const;
    QStringList Values(const char *name) const;

    QSize Size(const char *name, std::optional<QSize> fallback) const;
    int Int(const char *name, int fallback, int min, int max) const;
    double Real(const char *name, double fallback, double min, double max) const;
    QColor Color(const char *name, QColor fallback) const;

    // An error message prefixed with the command name.
    TUsageError Error(const QString &message) const;

private:
    QString FCommand;
    QStringList FPositionals;
    std::vector<std::pair<QString, QString>> FOptions;
};

QSize ParseSize(const QString &text); // "WxH"
QColor ParseColor(const QString &text); // a colour name, "#RRGGBB" or "#AARRGGBB"
double ParseReal(const QString &text, double min, double max, const QString &what);
QStringList SplitList(const QString &text); // comma-separated, blanks around items dropped
