// Where the user's own files live, and the window's choices that outlive a story (skip
// unread text, auto-advance, the played lines in the script view), kept in the user's data
// folder; without one they last as long as the window.
#pragma once

#include <QString>
#include <QStringList>

bool KeptSetting(const QString &key, bool defaultValue = false);
void KeepSetting(const QString &key, bool value);

// The program's folder in the user's configuration folder ("$XDG_CONFIG_HOME/QivParser/",
// ending in "/"), not created; empty when the system names none.
QString ConfigFolder();
// The files the program writes there.
QStringList ConfigFolderFiles();

// The settings file the window reads: the one beside the program when something is there (a
// portable copy, which wins), otherwise "qivparser.ini" in ConfigFolder().
QString SettingsFilePath();
