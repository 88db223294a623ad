#include "QivErrors.h"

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
