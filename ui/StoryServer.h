// One window per user takes the stories that later starts of the program hand over, so that
// opening a story from a file manager or a terminal reaches the window already open. The
// window listens on a local socket in the user's private runtime folder, named with the user
// id and open to that user alone. What arrives is untrusted: one line of bounded length
// holding an absolute path to a .qiv file, which is only ever opened as a story. The start
// that handed it over hears whether the window opened it, and why not.
#pragma once

#include <functional>

#include <QObject>

class QLocalSocket;
class QTimer;
class TStoryListener;

class TStoryServer : public QObject
{
    Q_OBJECT

public:
    // One path and its line end; a path on Linux is at most 4,096 bytes.
    static constexpr qint64 MaxMessageBytes = 8192;
    // A start that connects and says nothing whole in this time is let go.
    static constexpr int MessageTimeoutMs = 5000;
    // How long a start waits for the open window to answer: it answers once the story is
    // read, and a long story takes a while.
    static constexpr int AnswerTimeoutMs = 30000;
    // Connections talking to the window at once; any more are closed at once, so that a
    // flood of them can never use up the window's file descriptors.
    static constexpr int MaxConnections = 32;
    // How often the window looks whether it still listens.
    static constexpr int ListenCheckMs = 2000;

    // What the window does with a story handed over: empty when it opened it, else why not.
    using TOpener = std::function<QString(const QString &story)>;

    explicit TStoryServer(TOpener opener, QObject *parent = nullptr);
    ~TStoryServer() override;

    // The socket's path: "QivParser-" and the user id in the user's runtime folder; empty
    // when the system names no private one, and then no story is handed over.
    static QString ServerName();

    // Takes the stories handed over at name, unless a window already answers there (false).
    // A socket that nobody answers was left by a window that ended without closing it and is
    // replaced. False with the reason in error when the socket cannot be made.
    bool Listen(const QString &name, QString *error = nullptr);

    bool IsListening() const;

    enum class THandOver
    {
        // No window answered: this start opens its own.
        NoWindow,
        Taken,
        // The window could not open it; refusal says why.
        Refused,
    };

    // Hands story (an absolute path) to the window that listens at name. Blocks until the
    // window answers, for at most about AnswerTimeoutMs.
    static THandOver HandOver(
        const QString &name, const QString &story, QString *refusal = nullptr);

Q_SIGNALS:
    // The story was opened: the window comes to the reader.
    void StoryOpened(const QString &story);
    // A start sent something that is not a story's path, or could not be heard: why, in a
    // few words.
    void MessageRefused(const QString &why);
    // A line for the console about the socket itself.
    void Notice(const QString &line);

private:
    void Accept();
    void Read(QLocalSocket *socket);
    void Answer(QLocalSocket *socket, const QByteArray &answer);
    void CheckListening();

    TOpener FOpener;
    TStoryListener *FServer = nullptr;
    QTimer *FListenCheck = nullptr;
    QString FName;
    int FConnections = 0;
    bool FFull = false;
};
