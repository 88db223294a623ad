#include "AssetMusic.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>

#include "AssetArgs.h"

namespace {

constexpr double TwoPi = 2 * std::numbers::pi;

// Semitones above C of a note letter with its sharp or flat, read from the start of text;
// count receives how many characters it took. -1 when text does not start with a note.
int PitchClass(const QString &text, int *count)
{
    static const int letters[] = { 9, 11, 0, 2, 4, 5, 7 }; // A B C D E F G
    if (text.isEmpty() || text.at(0) < QLatin1Char('A') || text.at(0) > QLatin1Char('G')) {
        return -1;
    }
    int semitone = letters[text.at(0).unicode() - 'A'];
    *count = 1;
    if (text.size() > 1 && (text.at(1) == QLatin1Char('#') || text.at(1) == QLatin1Char('b'))) {
        semitone += text.at(1) == QLatin1Char('#') ? 1 : -1;
        *count = 2;
    }
    return semitone;
}

double MidiFrequency(double midi)
{
    return 440.0 * std::pow(2.0, (midi - 69) / 12);
}

// The notes of a chord as MIDI numbers, its root in the octave below middle C.
QList<int> ChordNotes(const QString &name)
{
    int count = 0;
    const int root = PitchClass(name, &count);
    QString rest = name.mid(count);
    const bool minor = rest.startsWith(QLatin1Char('m'));
    if (minor) {
        rest.remove(0, 1);
    }
    const bool seventh = rest == QLatin1String("7");
    if (root < 0 || !(rest.isEmpty() || seventh)) {
        throw TAssetError(
            QStringLiteral("\"%1\" is not a chord (such as C, Am, F#m or G7)").arg(name));
    }
    const int base = 48 + root; // C3 and up
    QList<int> notes = { base, base + (minor ? 3 : 4), base + 7 };
    if (seventh) {
        notes.append(base + 10);
    }
    return notes;
}

// A rise, a hold and a fall, for a sound of length frames.
double Envelope(double frame, double length, double attack, double release)
{
    return std::clamp(std::min(frame / attack, (length - frame) / release), 0.0, 1.0);
}

void Normalise(QList<float> &samples, double volume)
{
    float peak = 0;
    for (const float x : samples) {
        peak = std::max(peak, std::abs(x));
    }
    if (peak > 0) {
        for (float &x : samples) {
            x = float(x * volume / peak);
        }
    }
}

} // namespace

double NoteFrequency(const QString &name)
{
    int count = 0;
    const int pitch = PitchClass(name, &count);
    bool ok = false;
    const int octave = name.mid(count).toInt(&ok);
    if (pitch < 0 || !ok || octave < 0 || octave > 8) {
        return 0;
    }
    return MidiFrequency(12 * (octave + 1) + pitch);
}

QList<float> RenderMusic(const TMusicPiece &piece)
{
    if (piece.Chords.isEmpty()) {
        throw TAssetError(QStringLiteral("a piece needs at least one chord"));
    }
    const double beat = piece.Rate * 60.0 / piece.Bpm;
    const auto melodyBars = (piece.Melody.size() + piece.BeatsPerBar - 1) / piece.BeatsPerBar;
    const auto bars = std::max<qsizetype>(melodyBars, piece.Chords.size());
    const auto frames = qsizetype(double(bars) * piece.BeatsPerBar * beat);
    QList<float> out(frames * 2, 0.0f);
    const auto add = [&](qsizetype frame, double value, double pan) {
        if (frame >= 0 && frame < frames) {
            out[2 * frame] += float(value * (1 - pan));
            out[2 * frame + 1] += float(value * pan);
        }
    };

    // Chords: a soft pad held through each bar, and the root plucked low on the strong beats.
    for (qsizetype bar = 0; bar < bars; ++bar) {
        const QList<int> notes = ChordNotes(piece.Chords.at(bar % piece.Chords.size()));
        const double start = double(bar) * piece.BeatsPerBar * beat;
        const double length = piece.BeatsPerBar * beat;
        for (qsizetype i = 0; i < qsizetype(length); ++i) {
            const double t = (start + double(i)) / piece.Rate;
            const double env = Envelope(double(i), length, 0.15 * piece.Rate, 0.2 * piece.Rate);
            double pad = 0;
            for (const int note : notes) {
                pad += std::sin(TwoPi * MidiFrequency(note + 12) * t);
            }
            add(qsizetype(start) + i, 0.12 * env * pad, 0.4);
        }
        for (int b = 0; b < piece.BeatsPerBar; b += 2) {
            const double from = start + b * beat;
            const double freq = MidiFrequency(notes.first() - 12);
            for (qsizetype i = 0; i < qsizetype(2 * beat); ++i) {
                const double t = double(i) / piece.Rate;
                const double env = std::min(1.0, double(i) / (0.005 * piece.Rate))
                    * std::exp(-3.0 * double(i) / (2 * beat));
                const double fall = Envelope(double(i), 2 * beat, 1, 0.02 * piece.Rate);
                const double value
                    = std::sin(TwoPi * freq * t) + 0.3 * std::sin(TwoPi * 2 * freq * t);
                add(qsizetype(from) + i, 0.3 * env * fall * value, 0.5);
            }
        }
    }

    // The melody, each note held over the "_" after it.
    for (qsizetype n = 0; n < piece.Melody.size(); ++n) {
        const QString &token = piece.Melody.at(n);
        if (token == QLatin1String("-") || token == QLatin1String("_")) {
            continue;
        }
        const double freq = NoteFrequency(token);
        if (freq <= 0) {
            throw TAssetError(
                QStringLiteral("\"%1\" is not a note (such as E5, F#4, Bb3, - or _)").arg(token));
        }
        qsizetype beats = 1;
        while (
            n + beats < piece.Melody.size() && piece.Melody.at(n + beats) == QLatin1String("_")) {
            ++beats;
        }
        const double length = double(beats) * beat;
        double phase = 0;
        for (qsizetype i = 0; i < qsizetype(length); ++i) {
            const double env = Envelope(double(i), length, 0.01 * piece.Rate, 0.06 * piece.Rate)
                * (0.65 + 0.35 * std::exp(-double(i) / (0.15 * piece.Rate)));
            add(qsizetype(double(n) * beat) + i, 0.3 * env * WaveAt(piece.Wave, phase), 0.55);
            phase = std::fmod(phase + freq / piece.Rate, 1.0);
        }
    }
    Normalise(out, piece.Volume);
    return out;
}

QList<float> RenderAmbience(const TAmbience &ambience)
{
    const qsizetype frames = qsizetype(ambience.Ms) * ambience.Rate / 1000;
    // A loop renders on past its end and lays that over its start.
    const qsizetype overlap
        = ambience.Loop ? std::min<qsizetype>(ambience.Rate / 2, frames / 4) : 0;
    const qsizetype total = frames + overlap;
    const int channels = ambience.Channels;
    QList<float> out(total * channels, 0.0f);
    std::mt19937 random(ambience.Seed);
    std::uniform_real_distribution<double> noise(-1.0, 1.0);
    // Swells and gusts repeat a whole number of times over the length, so the loop's end
    // meets its start at the same point of them.
    const double period = ambience.Kind == TNoiseKind::Surf ? 5000 : 4000;
    const double cycles = std::max(1.0, std::round(ambience.Ms / period));
    for (int c = 0; c < channels; ++c) {
        double low = 0;
        double lower = 0;
        // A second of filtering first, so that nothing starts from a cold filter.
        for (int i = 0; i < ambience.Rate; ++i) {
            low += 0.05 * (noise(random) - low);
            lower += 0.01 * (low - lower);
        }
        for (qsizetype i = 0; i < total; ++i) {
            const double t = TwoPi * cycles * double(i % frames) / double(frames);
            double value = 0;
            if (ambience.Kind == TNoiseKind::Surf) {
                // Each swell brightens and rises, then falls back to a low rumble.
                const double swell = std::pow(0.5 - 0.5 * std::cos(t), 2.5);
                low += (0.02 + 0.3 * swell) * (noise(random) - low);
                lower += 0.01 * (low - lower);
                value = (0.3 + swell) * low + 2 * lower;
            } else {
                const double gust = 0.55 + 0.3 * std::sin(t) + 0.15 * std::sin(3 * t + 1.3);
                low += (0.01 + 0.06 * gust) * (noise(random) - low);
                lower += 0.004 * (low - lower);
                value = gust * (low - lower);
            }
            out[i * channels + c] = float(value);
        }
    }
    if (ambience.Loop) {
        for (qsizetype i = 0; i < overlap; ++i) {
            // Equal power: the two noises are unrelated, so their levels add as squares.
            const double in = std::sin(0.5 * std::numbers::pi * double(i) / double(overlap));
            const double fade = std::cos(0.5 * std::numbers::pi * double(i) / double(overlap));
            for (int c = 0; c < channels; ++c) {
                out[i * channels + c]
                    = float(out[i * channels + c] * in + out[(frames + i) * channels + c] * fade);
            }
        }
        out.resize(frames * channels);
    } else {
        for (qsizetype i = 0; i < frames; ++i) {
            const double env
                = Envelope(double(i), double(frames), 0.4 * ambience.Rate, 1.2 * ambience.Rate);
            for (int c = 0; c < channels; ++c) {
                out[i * channels + c] = float(out[i * channels + c] * env);
            }
        }
    }
    Normalise(out, ambience.Volume);
    return out;
}
