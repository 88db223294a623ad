// The main window's Game menu for readers: the save slots, the quick slot, the place kept
// when the window closes, skip (Tab, or Ctrl held), auto-advance and the text history.
#include <QAction>
#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QLocale>
#include <QMenu>
#include <QTimer>

#include "FilenameUtils.h"
#include "HistoryView.h"
#include "KeptSettings.h"
#include "QivErrors.h"
#include "QivParser_Form_Main.h"
#include "SaveSlotsDialog.h"
#include "ViewportBox.h"

namespace {

// Gives the reader the save, load, skip, auto-advance and history commands. Quick saves and slots
// go through SaveTo and LoadFrom, which log success only when the guarded call has finished.
// KeepPlace writes the separate Continue file, both when the window closes and when another story
// replaces this one. UpdateSaveActions matches the menu to the files on disk. Holding Ctrl works
// apart from the actions: eventFilter starts and stops the FSkipHold timer, and the timer turns
// the skipping on.
QAction *ReadingAction(QObject *parent, const char *name, const QString &caption,
    const QKeySequence &key, bool checkable = false)
{
    auto *action = new QAction(caption, parent);
    action->setObjectName(QLatin1String(name));
    action->setShortcut(key);
    action->setCheckable(checkable);
    return action;
}

} // namespace

// FPlayer and FKept must exist before this runs: it connects to the player, reads kept choices and
// asks for the save store.
void TForm_Main::BuildReadingActions()
{
    actSave = ReadingAction(
        this, "actSave", QStringLiteral("Save..."), QKeySequence(Qt::CTRL | Qt::Key_S));
    connect(actSave, &QAction::triggered, this, [this] { OpenSaveSlots(true); });
    actLoadSave = ReadingAction(
        this, "actLoadSave", QStringLiteral("Load..."), QKeySequence(Qt::CTRL | Qt::Key_L));
    connect(actLoadSave, &QAction::triggered, this, [this] { OpenSaveSlots(false); });
    actQuickSave = ReadingAction(this, "actQuickSave", QStringLiteral("Quick Save"),
        QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
    connect(actQuickSave, &QAction::triggered, this, [this] {
        // Only a save that worked changes the file whose time the Quick Load caption shows.
        if (SaveTo(FPlayer->Saves().Store().QuickPath(), QStringLiteral("Quick save made."))) {
            UpdateSaveActions();
        }
    });
    actQuickLoad = ReadingAction(this, "actQuickLoad", QStringLiteral("Quick Load"),
        QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_L));
    connect(actQuickLoad, &QAction::triggered, this, [this] {
        LoadFrom(FPlayer->Saves().Store().QuickPath(), QStringLiteral("Quick save loaded."));
    });
    // It has no shortcut, so it is left out of the addActions list below, as is actSkipUnread.
    actGameContinue = ReadingAction(this, "actGameContinue", QStringLiteral("Continue"), {});
    connect(actGameContinue, &QAction::triggered, this, [this] {
        LoadFrom(FPlayer->Saves().Store().ContinuePath(),
            QStringLiteral("Going on where the window last closed."));
    });
    actSkip = ReadingAction(this, "actSkip", QStringLiteral("Skip"), Qt::Key_Tab, true);
    // toggled also comes when RunStateChanged below resets the tick. Setting a tick to the value
    // it already has sends nothing, so the player and the action do not chase each other.
    connect(actSkip, &QAction::toggled, this,
        [this](bool checked) { FPlayer->Reading().SetSkipOn(checked); });
    actAutoAdvance
        = ReadingAction(this, "actAutoAdvance", QStringLiteral("Auto-advance"), Qt::Key_A, true);
    connect(actAutoAdvance, &QAction::toggled, this, [this](bool checked) {
        FPlayer->Reading().SetAutoAdvance(checked);
        FKept.Keep(QStringLiteral("AutoAdvance"), checked,
            [this](const QString &line) { FPlayer->Log(line); });
    });
    actHistory = ReadingAction(this, "actHistory", QStringLiteral("History"), Qt::Key_H);
    connect(actHistory, &QAction::triggered, this, [this] { ShowHistory(); });
    actSkipUnread = new QAction(QStringLiteral("Skip unread text"), this);
    actSkipUnread->setObjectName(QStringLiteral("actSkipUnread"));
    actSkipUnread->setCheckable(true);
    connect(actSkipUnread, &QAction::toggled, this, [this](bool checked) {
        FPlayer->Reading().SetSkipUnread(checked);
        FKept.Keep(QStringLiteral("SkipUnread"), checked,
            [this](const QString &line) { FPlayer->Log(line); });
    });
    // Set after the connections, so a kept "on" reaches the player through the toggled handlers. A
    // kept "off" changes nothing and sends nothing.
    actSkipUnread->setChecked(FKept.Value(QStringLiteral("SkipUnread")));
    actAutoAdvance->setChecked(FKept.Value(QStringLiteral("AutoAdvance")));
    addActions(
        { actSave, actLoadSave, actQuickSave, actQuickLoad, actSkip, actAutoAdvance, actHistory });

    // Ctrl skips while it is held alone, wherever the focus is.
    FSkipHold = new QTimer(this);
    // The delay lets a shortcut such as Ctrl+S go by: the S arrives before the timeout and stops
    // the timer.
    FSkipHold->setSingleShot(true);
    FSkipHold->setInterval(SkipHoldMs);
    connect(FSkipHold, &QTimer::timeout, this, [this] { FPlayer->Reading().SetSkipHeld(true); });
    // On the application, not the window, so keys pass through eventFilter whichever widget or
    // dialog has the focus.
    qApp->installEventFilter(this);
    // Queued: the story's saves are known once the load has ended.
    connect(
        FPlayer.get(), &TStoryPlayer::ScriptLoaded, this, [this] { UpdateSaveActions(); },
        Qt::QueuedConnection);
    // Skip turns itself off at a page the reader has not seen.
    connect(FPlayer.get(), &TStoryPlayer::RunStateChanged, this,
        [this] { actSkip->setChecked(FPlayer->Reading().SkipOn()); });
    // Sets the first state now; later ones follow ScriptLoaded.
    UpdateSaveActions();
}

bool TForm_Main::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type == QEvent::KeyPress || type == QEvent::KeyRelease) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Control && type == QEvent::KeyPress) {
            // One press can pass here several times, as Qt offers it to the window and then to
            // widgets, so a running timer is left alone. Repeats are ignored, so after Ctrl+S a
            // Ctrl still held does not start skipping until it is pressed anew.
            if (!key->isAutoRepeat() && !FSkipHold->isActive()) {
                FSkipHold->start();
            }
        } else if (key->key() == Qt::Key_Control || type == QEvent::KeyPress) {
            // Let go, or joined by another key (a shortcut): no skipping.
            FSkipHold->stop();
            FPlayer->Reading().SetSkipHeld(false);
        }
    } else if (type == QEvent::ApplicationDeactivate) {
        // Ctrl may be let go in another program, where its release is not seen here, and skipping
        // would stay on.
        FSkipHold->stop();
        FPlayer->Reading().SetSkipHeld(false);
    }
    // The filter only watches: the event goes on to its receiver.
    return QMainWindow::eventFilter(watched, event);
}

bool TForm_Main::SaveTo(const QString &path, const QString &done)
{
    bool saved = false;
    FPlayer->Guarded([&] {
        FPlayer->Saves().SaveTo(path);
        // Reached only when the save has not thrown, so the caller and the log hear of success
        // only then.
        saved = true;
    });
    FPlayer->ShowQueuedErrors();
    if (saved) {
        FPlayer->Log(done);
    }
    return saved;
}

bool TForm_Main::LoadFrom(const QString &path, const QString &done)
{
    bool loaded = false;
    FPlayer->Guarded([&] {
        FPlayer->Saves().LoadFrom(path);
        loaded = true;
    });
    FPlayer->ShowQueuedErrors();
    if (loaded) {
        FPlayer->Log(done);
    }
    return loaded;
}

void TForm_Main::OpenSaveSlots(bool save)
{
    if (!FPlayer->Saves().Store().HasStory()) {
        FPlayer->Log(save ? QStringLiteral("No story is open to save.")
                          : QStringLiteral("No story is open to load a save into."));
        return;
    }
    TSaveSlotsDialog dialog(save ? TSaveSlotsDialog::TMode::Save : TSaveSlotsDialog::TMode::Load,
        FPlayer->Saves().Slots(), this);
    // Slot numbers start at 1; 0 or less means that no slot was picked.
    if (dialog.exec() != QDialog::Accepted || dialog.Chosen() <= 0) {
        return;
    }
    const int slot = dialog.Chosen();
    const QString path = FPlayer->Saves().Store().SlotPath(slot);
    if (save) {
        SaveTo(path, QStringLiteral("Saved in slot %1.").arg(slot));
    } else {
        LoadFrom(path, QStringLiteral("Slot %1 loaded.").arg(slot));
    }
}

void TForm_Main::UpdateSaveActions()
{
    const TSaveStore &store = FPlayer->Saves().Store();
    const bool story = store.HasStory();
    actSave->setEnabled(story);
    actLoadSave->setEnabled(story);
    actQuickSave->setEnabled(story);
    // Built afresh each time, so the time or "(unreadable)" is not added to an older caption.
    QString quick = QStringLiteral("Quick Load");
    bool hasQuick = false;
    if (story && FileExists(store.QuickPath())) {
        // Set before the file is read: an unreadable quick save stays enabled, and choosing it
        // goes through LoadFrom like the others.
        hasQuick = true;
        try {
            const TSaveInfo info = TSaveFile::ReadInfo(store.QuickPath());
            quick += QStringLiteral(" (%1)").arg(
                QLocale().toString(info.Time.toLocalTime(), QLocale::ShortFormat));
        } catch (const EQivError &) {
            quick += QStringLiteral(" (unreadable)");
        }
    }
    actQuickLoad->setText(quick);
    actQuickLoad->setEnabled(hasQuick);
    actGameContinue->setEnabled(story && FileExists(store.ContinuePath()));
}

void TForm_Main::KeepPlaceOnClose()
{
    KeepPlace();
    FPlayer->ShowQueuedErrors();
}

// Must run while the story that goes is still the open one, so OpenStory calls it before
// OpenLoaded.
void TForm_Main::KeepPlace()
{
    const TSaveStore &store = FPlayer->Saves().Store();
    if (!store.HasStory()) {
        return;
    }
    // A story that has ended has no place to go on from.
    if (FPlayer->Runtime().RunState() == rsQuit || FPlayer->Runtime().ScriptEnded()
        || FPlayer->Runtime().Document().CurrentLine()
            >= FPlayer->Runtime().Document().LineCount()) {
        // Without the file, UpdateSaveActions leaves Continue disabled. In a story of 40 lines, a
        // current line of 40 is already past the end.
        QFile::remove(store.ContinuePath());
        return;
    }
    FPlayer->Guarded([&] { FPlayer->Saves().SaveTo(store.ContinuePath()); });
}

void TForm_Main::ShowHistory()
{
    // Made at the first use as a child of the viewport, then used again; Open gets the current
    // history each time.
    if (!FHistoryView) {
        FHistoryView = new THistoryView(pbViewport);
    }
    FHistoryView->Open(FPlayer->Reading().History());
}
