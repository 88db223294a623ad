// Where the user's own files live, and the window's choices that outlive a story (skip
// unread text, auto-advance, the played lines in the script view), kept in the user's data
// folder; without one they last as long as the window.
#pragma once

#include <functional>

#include <QString>
#include <QStringList>
#include <QVariantMap>

// The choices as "reading.ini" held them when this was made. A file that cannot be read is
// taken as none, with a console line in Refused().
class TKeptSettings
{
public:
    // A larger file was not written by the program.
    static constexpr qint64 MaxBytes = qint64(64) * 1024;

    TKeptSettings();

    bool Value(const QString &key, bool defaultValue = false) const;
    // Keeps value for key at once, the file's other keys as another window may have left
    // them; a failure is told to log.
    void Keep(const QString &key, bool value, const std::function<void(const QString &)> &log);

    // Why the file was not read, as a console line; empty when it was or none is there.
    const QString &Refused() const { return FRefused; }

private:
    // The file's values now, or none with the reason in FRefused.
    QVariantMap Read();

    QString FPath;
    QVariantMap FValues;
    QString FRefused;
};

// The program's folder in the user's configuration folder ("$XDG_CONFIG_HOME/QivParser/",
// ending in "/"), not created; empty when the system names none.
QString ConfigFolder();
// The files the program writes there.
QStringList ConfigFolderFiles();

// The settings file the window reads: the one beside the program when something is there (a
// portable copy, which wins), otherwise "qivparser.ini" in ConfigFolder().
QString SettingsFilePath();
