/*
 * Keeps each error message in two encodings, and words file-open failures and closing punctuation.
 */
#include "QivErrors.h"

// FUtf8 is converted from FMessage, not from the moved-from parameter, so FMessage must stay
// declared first.
EQivError::EQivError(QString message)
    : FMessage(std::move(message))
    , FUtf8(FMessage.toUtf8())
{ }

QString WithFullStop(const QString &message)
{
    if (!message.isEmpty() && message.back() > QLatin1Char('.')) {
        return message + QLatin1Char('.');
    }
    return message;
}

EFOpenError CannotOpenFile(const QString &path, const QString &reason)
{
    return EFOpenError(QStringLiteral("Cannot open file \"%1\". %2").arg(path, reason));
}
