// The window's choices that outlive a story (skip unread text, auto-advance, the played
// lines in the script view), kept in the user's data folder; without one they last as long
// as the window.
#pragma once

#include <QString>

bool KeptSetting(const QString &key, bool defaultValue = false);
void KeepSetting(const QString &key, bool value);
