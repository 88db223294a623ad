// One window per user takes the stories that later starts of the program hand over, so that
// opening a story from a file manager or a terminal reaches the window already open. The
// window listens on a local socket in the user's private runtime folder, named with the user
// id and open to that user alone. What arrives is untrusted: one line of bounded length
// holding an absolute path, which is only ever opened as a story.
#pragma once

#include <QObject>

class QLocalServer;
class QLocalSocket;

class TStoryServer : public QObject
{
    Q_OBJECT

public:
    // One path and its line end; a path on Linux is at most 4,096 bytes.
    static constexpr qint64 MaxMessageBytes = 8192;
    // A start that connects and says nothing whole in this time is let go.
    static constexpr int MessageTimeoutMs = 5000;
    // How long a start waits for the open window to answer before it opens its own.
    static constexpr int AnswerTimeoutMs = 5000;

    explicit TStoryServer(QObject *parent = nullptr);

    // The socket's path: "QivParser-" and the user id in the user's runtime folder; empty
    // when the system names no private one, and then no story is handed over.
    static QString ServerName();

    // Takes the stories handed over at name, unless a window already answers there (false).
    // A socket that nobody answers was left by a window that ended without closing it and is
    // replaced. False with the reason in error when the socket cannot be made.
    bool Listen(const QString &name, QString *error = nullptr);

    // Hands story (an absolute path) to the window that listens at name; true when it took
    // it. Blocks for at most about AnswerTimeoutMs.
    static bool HandOver(const QString &name, const QString &story);

Q_SIGNALS:
    void StoryHanded(const QString &story);
    // A start sent something that is not a story's path: why, in a few words.
    void MessageRefused(const QString &why);

private:
    void Accept();
    void Read(QLocalSocket *socket);
    void Answer(QLocalSocket *socket, const QByteArray &answer);

    QLocalServer *FServer = nullptr;
};
