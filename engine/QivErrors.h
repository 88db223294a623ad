// Script errors: every failure the engine reports is an exception that carries the
// message shown to the author. The kind names appear in "Failed, %s: %s." log lines.
#pragma once

#include <exception>

#include <QByteArray>
#include <QString>

class EQivError : public std::exception
{
public:
    explicit EQivError(QString message);

    const QString &Message() const noexcept { return FMessage; }

    virtual QString KindName() const { return QStringLiteral("Exception"); }

    const char *what() const noexcept override { return FUtf8.constData(); }

private:
    QString FMessage;
    QByteArray FUtf8;
};

// A file that could not be opened for reading.
class EFOpenError : public EQivError
{
public:
    using EQivError::EQivError;

    QString KindName() const override { return QStringLiteral("EFOpenError"); }
};

// A file that could not be created or written.
class EFCreateError : public EQivError
{
public:
    using EQivError::EQivError;

    QString KindName() const override { return QStringLiteral("EFCreateError"); }
};

// A text that is not a valid number or value.
class EConvertError : public EQivError
{
public:
    using EQivError::EQivError;

    QString KindName() const override { return QStringLiteral("EConvertError"); }
};

// "Cannot open file "PATH". REASON": every file the program reads fails with this.
EFOpenError CannotOpenFile(const QString &path, const QString &reason);

// The message as the error box shows it: a full stop is added when the last character
// sorts after ".", so texts ending in ".", "!" or a quote stay as they are.
QString WithFullStop(const QString &message);
