// Music and ambience for the example story: a melody over one chord a bar with a bass, and
// filtered noise that sounds like surf or wind, either as a seamless loop or played once.
#pragma once

#include <QList>
#include <QString>

#include "AssetSounds.h"

struct TMusicPiece
{
    // Notes such as "E5", "F#4" or "Bb3", one beat each; "-" rests, "_" holds the note before.
    QStringList Melody;
    // One chord a bar, such as "C", "Am" or "F#m".
    QStringList Chords;
    int Bpm = 96;
    int BeatsPerBar = 4;
    int Rate = 44100;
    TWave Wave = TWave::Triangle; // the melody's voice
    double Volume = 0.7; // the loudest sample, 0..1 of full scale
};

enum class TNoiseKind
{
    Surf,
    Wind
};

struct TAmbience
{
    TNoiseKind Kind = TNoiseKind::Surf;
    int Ms = 8000;
    int Rate = 22050;
    int Channels = 1;
    // A loop joins its end to its start without a seam; otherwise it fades in and out.
    bool Loop = false;
    double Volume = 0.6;
    unsigned Seed = 1;
};

// The frequency of a note name, or 0 when it is not one.
double NoteFrequency(const QString &name);
// Raises TAssetError for a note or chord that cannot be read, or a melody longer than the
// chords (the chords repeat when the melody is longer than one round of them).
QList<float> RenderMusic(const TMusicPiece &piece); // interleaved stereo
QList<float> RenderAmbience(const TAmbience &ambience);
