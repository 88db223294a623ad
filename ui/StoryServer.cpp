#include "StoryServer.h"

#include <unistd.h>

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QTimer>

namespace {

const QByteArray Taken = "taken\n";
const QByteArray Refused = "refused\n";

// The path in a message, or why there is none.
QString PathOf(const QByteArray &line, QString &why)
{
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString path = decoder.decode(line);
    if (decoder.hasError()) {
        why = QStringLiteral("it is not UTF-8 text");
        return QString();
    }
    for (const QChar c : path) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F) {
            why = QStringLiteral("it holds a control character");
            return QString();
        }
    }
    if (!QDir::isAbsolutePath(path)) {
        why = QStringLiteral("it is no absolute path");
        return QString();
    }
    return path;
}

} // namespace

TStoryServer::TStoryServer(QObject *parent)
    : QObject(parent)
    , FServer(new QLocalServer(this))
{
    // The socket's file is the user's alone, whatever the umask says.
    FServer->setSocketOptions(QLocalServer::UserAccessOption);
    connect(FServer, &QLocalServer::newConnection, this, &TStoryServer::Accept);
}

QString TStoryServer::ServerName()
{
    // Qt names a runtime folder only when it is the user's own and closed to others.
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty()) {
        return QString();
    }
    return folder + QStringLiteral("/QivParser-") + QString::number(::getuid());
}

bool TStoryServer::Listen(const QString &name, QString *error)
{
    {
        QLocalSocket probe;
        probe.connectToServer(name);
        if (probe.waitForConnected(1000)) {
            probe.abort();
            return false;
        }
    }
    // Listening with access options moves the new socket over whatever is at name; past the
    // probe nothing answers there.
    QLocalServer::removeServer(name);
    if (!FServer->listen(name)) {
        if (error) {
            *error = FServer->errorString();
        }
        return false;
    }
    return true;
}

bool TStoryServer::HandOver(const QString &name, const QString &story)
{
    QLocalSocket socket;
    socket.connectToServer(name);
    if (!socket.waitForConnected(1000)) {
        return false;
    }
    socket.write(story.toUtf8() + '\n');
    socket.flush();
    if (socket.bytesToWrite() > 0 && !socket.waitForBytesWritten(AnswerTimeoutMs)) {
        return false;
    }
    QByteArray answer;
    while (!answer.endsWith('\n') && answer.size() < 64) {
        if (!socket.waitForReadyRead(AnswerTimeoutMs)) {
            break;
        }
        answer += socket.read(64);
    }
    return answer == Taken;
}

void TStoryServer::Accept()
{
    while (QLocalSocket *socket = FServer->nextPendingConnection()) {
        socket->setParent(this);
        // Qt takes no more from the system than a message may hold.
        socket->setReadBufferSize(MaxMessageBytes + 1);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { Read(socket); });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        // A window that only looked whether this one is there sends nothing: no complaint.
        QTimer::singleShot(MessageTimeoutMs, socket, [this, socket] {
            if (!socket->property("answered").toBool() && socket->bytesAvailable() > 0) {
                Q_EMIT MessageRefused(
                    QStringLiteral("it did not end within %1 s").arg(MessageTimeoutMs / 1000));
            }
            socket->abort();
        });
        // Data may have come with the connection.
        if (socket->bytesAvailable() > 0) {
            Read(socket);
        }
    }
}

void TStoryServer::Read(QLocalSocket *socket)
{
    if (socket->property("answered").toBool()) {
        return;
    }
    if (!socket->canReadLine()) {
        if (socket->bytesAvailable() > MaxMessageBytes) {
            Q_EMIT MessageRefused(
                QStringLiteral("it is longer than %1 bytes").arg(MaxMessageBytes));
            Answer(socket, Refused);
        }
        return;
    }
    QByteArray line = socket->readLine(MaxMessageBytes + 2);
    QString why;
    QString story;
    if (line.endsWith('\n')) {
        line.chop(1);
        story = PathOf(line, why);
    } else {
        why = QStringLiteral("it is longer than %1 bytes").arg(MaxMessageBytes);
    }
    if (story.isEmpty()) {
        Q_EMIT MessageRefused(why);
        Answer(socket, Refused);
        return;
    }
    Answer(socket, Taken);
    Q_EMIT StoryHanded(story);
}

void TStoryServer::Answer(QLocalSocket *socket, const QByteArray &answer)
{
    socket->setProperty("answered", true);
    socket->write(answer);
    socket->disconnectFromServer();
}
