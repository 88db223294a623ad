// What a later start of the program and the window already open say to each other: the
// start sends one line, the absolute path of a .qiv story; the window answers "taken" or
// "refused", a tab and why, on one line. Both sides are untrusted input to the other.
#pragma once

#include <QByteArray>
#include <QString>

// The story a message names (its line end taken off), or empty with why there is none.
QString StoryOfMessage(const QByteArray &line, QString &why);

// The answers; a reason is kept on one line and cut to a length a message may have.
QByteArray TakenAnswer();
QByteArray RefusalAnswer(const QString &why);

enum class TAnswer
{
    // Not an answer of a window: cut short, or something else.
    None,
    Taken,
    Refused,
};

// What a whole answer (with its line end) says; why gets the reason of a refusal.
TAnswer ReadAnswer(const QByteArray &answer, QString &why);
