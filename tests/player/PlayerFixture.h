// A story player for tests, without a window: a temporary story folder (with images/), the
// user's data folder inside it, a clock the test advances, failures and log lines
// collected, and, when asked for, a screen of the virtual screen's size that is painted
// as a window would paint it.
#pragma once

#include <memory>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "StoryPlayer.h"
#include "TestHelpers.h"

struct TPlayerFixture
{
    std::unique_ptr<QTemporaryDir> FDir;
    std::unique_ptr<TManualClock> FClock;
    std::unique_ptr<TStoryPlayer> FPlayer;
    QStringList FErrors;
    // The caption each error box had.
    QStringList FCaptions;
    QStringList FLog;
    bool FPaintQueued = false;

    // A new story folder and data folder; the player is made by MakePlayer.
    void Prepare()
    {
        FDir = std::make_unique<QTemporaryDir>();
        QDir().mkpath(FDir->filePath(QStringLiteral("images")));
        qputenv("XDG_DATA_HOME", FDir->filePath(QStringLiteral("data")).toUtf8());
        FClock = std::make_unique<TManualClock>();
        FClock->Set(1000);
    }

    // screen: frames are composed at the virtual screen's size, so pixels map one to one.
    // Like a window, the screen paints at once when asked to, and otherwise once the
    // pending events are processed. audio: where sound goes; by default nowhere, at the pace
    // of the test's clock.
    void MakePlayer(bool screen = false, std::unique_ptr<TAudioOutput> audio = nullptr)
    {
        FPlayer.reset();
        FErrors.clear();
        FCaptions.clear();
        FLog.clear();
        FPaintQueued = false;
        if (!audio) {
            audio = std::make_unique<TClockedAudioOutput>(FClock.get());
        }
        FPlayer = std::make_unique<TStoryPlayer>(FClock.get(), std::move(audio));
        FPlayer->SetErrorBox([this](const QString &caption, const QString &message) {
            FCaptions.append(caption);
            FErrors.append(message);
        });
        QObject::connect(FPlayer.get(), &TStoryPlayer::LogLine,
            [this](const QString &line) { FLog.append(line); });
        QObject::connect(FPlayer.get(), &TStoryPlayer::CloseRequested, FPlayer.get(),
            [this] { FPlayer->Close(); });
        if (screen) {
            QObject::connect(
                FPlayer.get(), &TStoryPlayer::FrameChanged, FPlayer.get(), [this](bool now) {
                    if (now) {
                        FPlayer->Composer().Frame();
                    } else if (!FPaintQueued) {
                        FPaintQueued = true;
                        QMetaObject::invokeMethod(
                            FPlayer.get(),
                            [this] {
                                FPaintQueued = false;
                                FPlayer->Composer().Frame();
                            },
                            Qt::QueuedConnection);
                    }
                });
        }
        FPlayer->Start();
        if (screen) {
            FPlayer->Composer().SetScreenSize(QSize(VirtualWidth, VirtualHeight));
        }
        // Frame updates measure from now, so nothing types itself out at once.
        FPlayer->Composer().UpdateFrame();
    }

    QString ImagePath(const QString &name) const
    {
        return FDir->filePath(QStringLiteral("images/") + name);
    }

    QString WriteFile(const QString &name, const QByteArray &bytes) const
    {
        const QString path = FDir->filePath(name);
        return WriteFileAt(path, bytes) ? path : QString();
    }

    // Writes the script into the story folder and opens it.
    void OpenStory(const QString &text)
    {
        FPlayer->Runtime().OpenScript(WriteFile(QStringLiteral("story.qiv"), text.toUtf8()));
    }

    // Opens the script and runs passes until it waits for something or ends.
    void Play(const QString &text)
    {
        OpenStory(text);
        for (int pass = 0;
             pass < 10 && FPlayer->Runtime().RunState() == rsRunning && !FPlayer->Closing();
             ++pass) {
            FPlayer->RunPass();
        }
    }

    // A line typed into the console; a failure is collected like any other.
    void Command(const QString &line)
    {
        FPlayer->Guarded([&] { FPlayer->ExecuteConsoleEntry(line); });
        FPlayer->ShowQueuedErrors();
    }

    // Clicks until the story runs again (the first click may only finish the typing),
    // then runs one pass.
    void Continue()
    {
        for (int i = 0; i < 2 && FPlayer->Runtime().RunState() != rsRunning; ++i) {
            FPlayer->Runtime().ClickAdvance();
        }
        FPlayer->RunPass();
    }

    // The frame with every change made so far: one frame interval passes first.
    const QImage &Shown()
    {
        FClock->Advance(TStoryPlayer::FrameIntervalMs);
        FPlayer->Composer().UpdateFrame();
        return FPlayer->Composer().Frame();
    }

    QColor Pixel(int x, int y) const { return QColor(FPlayer->Composer().Frame().pixel(x, y)); }

    bool Logged(const QString &line) const { return FLog.contains(line); }

    QString Log() const { return FLog.join(QLatin1Char('\n')); }

    // The variables as «name=value» in their order, blank-separated.
    QString Vars() const
    {
        const TQivVariables &vars = FPlayer->Runtime().Variables();
        QStringList items;
        for (int i = 0; i < vars.Count(); ++i) {
            items.append(vars.GetName(i) + QLatin1Char('=') + QString::number(vars.GetValue(i)));
        }
        return items.join(QLatin1Char(' '));
    }
};
