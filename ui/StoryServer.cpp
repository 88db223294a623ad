#include "StoryServer.h"

#include <unistd.h>

#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QStandardPaths>
#include <QTimer>
#include <QVariant>

#include "HandOverMessage.h"

// Closes a connection beyond the bound before Qt makes a socket object of it.
class TStoryListener : public QLocalServer
{
public:
    using QLocalServer::QLocalServer;

    std::function<bool()> Full;
    std::function<void()> Turned;

protected:
    void incomingConnection(quintptr socketDescriptor) override
    {
        if (Full && Full()) {
            ::close(static_cast<int>(socketDescriptor));
            Turned();
            return;
        }
        QLocalServer::incomingConnection(socketDescriptor);
    }
};

TStoryServer::TStoryServer(TOpener opener, QObject *parent)
    : QObject(parent)
    , FOpener(std::move(opener))
    , FServer(new TStoryListener(this))
    , FListenCheck(new QTimer(this))
{
    // The socket's file is the user's alone, whatever the umask says.
    FServer->setSocketOptions(QLocalServer::UserAccessOption);
    FServer->Full = [this] { return FConnections >= MaxConnections; };
    FServer->Turned = [this] {
        // Said once for each flood, not once for each connection of it.
        if (!FFull) {
            FFull = true;
            Q_EMIT MessageRefused(QStringLiteral(
                "more than %1 starts talk to this window at once; the others are turned away")
                                      .arg(MaxConnections));
        }
    };
    connect(FServer, &QLocalServer::newConnection, this, &TStoryServer::Accept);
    FListenCheck->setInterval(ListenCheckMs);
    connect(FListenCheck, &QTimer::timeout, this, &TStoryServer::CheckListening);
}

TStoryServer::~TStoryServer() = default;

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
    FName = name;
    FListenCheck->start();
    return true;
}

bool TStoryServer::IsListening() const
{
    return FServer->isListening();
}

void TStoryServer::CheckListening()
{
    if (FServer->isListening()) {
        return;
    }
    // Qt closes a listening socket for good when taking a connection fails (out of file
    // descriptors): the window listens again as soon as it can.
    const QString reason = FServer->errorString();
    QLocalServer::removeServer(FName);
    if (FServer->listen(FName)) {
        Q_EMIT Notice(QStringLiteral("Stories handed over could not reach this window for a "
                                     "moment (%1); it takes them again.")
                          .arg(reason));
    }
}

TStoryServer::THandOver TStoryServer::HandOver(
    const QString &name, const QString &story, QString *refusal)
{
    QLocalSocket socket;
    socket.connectToServer(name);
    if (!socket.waitForConnected(1000)) {
        return THandOver::NoWindow;
    }
    socket.write(story.toUtf8() + '\n');
    socket.flush();
    if (socket.bytesToWrite() > 0 && !socket.waitForBytesWritten(AnswerTimeoutMs)) {
        return THandOver::NoWindow;
    }
    QByteArray answer;
    while (!answer.endsWith('\n') && answer.size() <= MaxMessageBytes) {
        if (!socket.waitForReadyRead(AnswerTimeoutMs)) {
            break;
        }
        answer += socket.read(MaxMessageBytes + 1 - answer.size());
    }
    QString why;
    switch (ReadAnswer(answer, why)) {
    case TAnswer::Taken:
        return THandOver::Taken;
    case TAnswer::Refused:
        if (refusal) {
            *refusal = why;
        }
        return THandOver::Refused;
    case TAnswer::None:
        break;
    }
    return THandOver::NoWindow;
}

void TStoryServer::Accept()
{
    while (QLocalSocket *socket = FServer->nextPendingConnection()) {
        socket->setParent(this);
        ++FConnections;
        connect(socket, &QObject::destroyed, this, [this] {
            if (--FConnections < MaxConnections / 2) {
                FFull = false;
            }
        });
        // Qt takes no more from the system than a message may hold.
        socket->setReadBufferSize(MaxMessageBytes + 1);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { Read(socket); });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        // A window that only looked whether this one is there sends nothing: no complaint.
        QTimer::singleShot(MessageTimeoutMs, socket, [this, socket] {
            // An answered start is let go by the answer.
            if (socket->property("answered").toBool()) {
                return;
            }
            if (socket->bytesAvailable() > 0) {
                Q_EMIT MessageRefused(
                    QStringLiteral("it did not end within %1 s").arg(MessageTimeoutMs / 1000));
            }
            socket->abort();
            socket->deleteLater();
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
            const QString why = QStringLiteral("it is longer than %1 bytes").arg(MaxMessageBytes);
            Q_EMIT MessageRefused(why);
            Answer(socket, RefusalAnswer(why));
        }
        return;
    }
    QByteArray line = socket->readLine(MaxMessageBytes + 2);
    QString why;
    QString story;
    if (line.endsWith('\n')) {
        line.chop(1);
        story = StoryOfMessage(line, why);
    } else {
        why = QStringLiteral("it is longer than %1 bytes").arg(MaxMessageBytes);
    }
    if (story.isEmpty()) {
        Q_EMIT MessageRefused(why);
        Answer(socket, RefusalAnswer(why));
        return;
    }
    socket->setProperty("answered", true);
    // Opening may take a while and let events through: the start may be gone by the answer.
    const QPointer<QLocalSocket> guard(socket);
    const QString refusal = FOpener ? FOpener(story) : QString();
    if (guard) {
        Answer(socket, refusal.isEmpty() ? TakenAnswer() : RefusalAnswer(refusal));
    }
    if (refusal.isEmpty()) {
        Q_EMIT StoryOpened(story);
    }
}

void TStoryServer::Answer(QLocalSocket *socket, const QByteArray &answer)
{
    socket->setProperty("answered", true);
    socket->write(answer);
    socket->disconnectFromServer();
}
