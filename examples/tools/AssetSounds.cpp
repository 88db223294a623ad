/*
 * Turns a run of note frequencies into interleaved float samples and writes samples to a sound
 * file through libsndfile. RenderTone steps a phase through each note and multiplies the wave from
 * WaveAt by the fades and decay from Envelope. WriteSamples also accepts samples made elsewhere;
 * WriteTone merely joins the two. One table of extensions serves both SoundFormatError and
 * WriteSamples, so a path must pass the first before it reaches the second.
 */
#include "AssetSounds.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <sndfile.h>

#include <QFile>
#include <QFileInfo>

#include "AssetArgs.h"

namespace {

struct TSoundFormat
{
    const char *Ext;
    int Format;
};

const TSoundFormat SoundFormats[] = {
    { "wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16 },
    { "flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16 },
    { "ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS },
    { "aif", SF_FORMAT_AIFF | SF_FORMAT_PCM_16 },
    { "mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III },
};

const TSoundFormat *FindFormat(const QString &path)
{
    const QString ext = QFileInfo(path).suffix().toLower();
    for (const TSoundFormat &format : SoundFormats) {
        if (ext == QLatin1String(format.Ext)) {
            return &format;
        }
    }
    return nullptr;
}

double Envelope(const TTone &tone, qsizetype frame, qsizetype noteFrames)
{
    // At least one frame, so that a fade of 0 ms does not divide by zero. 10 ms at 44100 Hz is 441
    // frames.
    const double fadeFrames = std::max(1.0, tone.FadeMs * tone.Rate / 1000.0);
    const double in = std::min(1.0, double(frame) / fadeFrames);
    const double out = std::min(1.0, double(noteFrames - frame) / fadeFrames);
    // Down to about 1/1000 of the peak by the end of the note.
    const double decay = tone.Decay ? std::exp(-7.0 * double(frame) / double(noteFrames)) : 1.0;
    // The smaller fade wins, so a note shorter than its two fades together does not reach full
    // level.
    return std::min(in, out) * decay;
}

} // namespace

double WaveAt(TWave wave, double phase)
{
    switch (wave) {
    case TWave::Square:
        return phase < 0.5 ? 1.0 : -1.0;
    case TWave::Triangle:
        return phase < 0.5 ? 4 * phase - 1 : 3 - 4 * phase;
    case TWave::Sine:
        break;
    }
    return std::sin(2 * std::numbers::pi * phase);
}

QString SoundFormatError(const QString &path)
{
    if (FindFormat(path)) {
        return {};
    }
    return QStringLiteral("\"%1\" must end in .wav, .flac, .ogg, .aif or .mp3").arg(path);
}

QList<float> RenderTone(const TTone &tone)
{
    // Widened before multiplying: 600000 ms at 192000 Hz would overflow an int.
    const qsizetype noteFrames = qsizetype(tone.Ms) * tone.Rate / 1000;
    QList<float> samples;
    samples.reserve(noteFrames * tone.Freqs.size() * tone.Channels);
    for (const double freq : tone.Freqs) {
        // Each note starts its wave afresh; the jump is silent because Envelope is 0 at frame 0.
        double phase = 0;
        for (qsizetype frame = 0; frame < noteFrames; ++frame) {
            const auto value
                = float(tone.Volume * Envelope(tone, frame, noteFrames) * WaveAt(tone.Wave, phase));
            for (int c = 0; c < tone.Channels; ++c) {
                samples.append(value);
            }
            // Wrapped to stay below 1, the range the square and triangle formulas in WaveAt rely
            // on.
            phase = std::fmod(phase + freq / tone.Rate, 1.0);
        }
    }
    return samples;
}

void WriteTone(const TTone &tone, const QString &path)
{
    WriteSamples(RenderTone(tone), tone.Rate, tone.Channels, path);
}

void WriteSamples(const QList<float> &samples, int rate, int channels, const QString &path)
{
    const TSoundFormat *format = FindFormat(path);
    Q_ASSERT(format);
    SF_INFO info {};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format->Format;
    // Which formats and rates work depends on the libsndfile build. Asking before sf_open means a
    // refusal does not touch the output file.
    if (!sf_format_check(&info)) {
        throw TAssetError(QStringLiteral("this libsndfile cannot write .%1 files at %2 Hz")
                              .arg(QLatin1String(format->Ext))
                              .arg(rate));
    }
    SNDFILE *file = sf_open(QFile::encodeName(path).constData(), SFM_WRITE, &info);
    if (!file) {
        throw TAssetError(QStringLiteral("cannot write \"%1\": %2")
                              .arg(path, QString::fromLocal8Bit(sf_strerror(nullptr))));
    }
    const sf_count_t frames = samples.size() / channels;
    const sf_count_t written = sf_writef_float(file, samples.constData(), frames);
    // The message has to be fetched before sf_close, which frees the handle.
    const QString error = QString::fromLocal8Bit(sf_strerror(file));
    // Closing finishes the file (headers, the last compressed page), so it can fail too.
    const int closed = sf_close(file);
    if (written != frames || closed != 0) {
        throw TAssetError(QStringLiteral("cannot write \"%1\": %2").arg(path, error));
    }
}
