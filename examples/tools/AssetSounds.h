// Sounds for the example story: plain tones and short runs of notes, written with libsndfile
// in the format the file's extension names.
#pragma once

#include <QList>
#include <QString>

enum class TWave
{
    Sine,
    Square,
    Triangle
};

struct TTone
{
    QList<double> Freqs; // notes in Hz, played one after another
    int Ms = 0; // length of each note
    double Volume = 0.5; // 0..1 of full scale, before fades and decay
    int Rate = 44100;
    int Channels = 1;
    TWave Wave = TWave::Sine;
    int FadeMs = 10; // fade in and out of each note, so that notes start and stop without a click
    bool Decay = false; // each note dies away like a struck bell instead of holding
};

// One period of the wave at phase 0..1, between -1 and 1.
double WaveAt(TWave wave, double phase);
// Whether path names a sound format the tool writes (by extension only).
QString SoundFormatError(const QString &path);
// The samples of the whole sound, interleaved.
QList<float> RenderTone(const TTone &tone);
void WriteTone(const TTone &tone, const QString &path);
// Writes interleaved samples in the format the path's extension names.
void WriteSamples(const QList<float> &samples, int rate, int channels, const QString &path);
