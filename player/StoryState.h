// The whole state of a story as one value: where the document stands, the variables, every
// layer of the scene, what plays in the background and what the story waits for. Taking it
// and giving it back copies no pixels (pictures are shared), so a story can be put back to
// an earlier moment at once; a save is this value written to a file.
#pragma once

#include <cstdint>

#include <QImage>
#include <QList>
#include <QString>

#include "BgControl.h"
#include "CharManager.h"
#include "FontUtils.h"
#include "QivEngine.h"
#include "QivVariables.h"
#include "ScreenControls.h"
#include "SelectionBox.h"
#include "SoundPlayer.h"
#include "TextboxControl.h"

// One item of a choice menu: what it shows and the label it jumps to.
struct TItemPair
{
    QString Caption;
    QString Target;

    friend bool operator==(const TItemPair &, const TItemPair &) = default;
};

// The shown character's pose: the character, the picture's file and its key colour, and the
// picture as drawn (the key colour made transparent).
struct TPoseState
{
    QString Character;
    QString File;
    TColor Key = clNone;
    QImage Picture;

    friend bool operator==(const TPoseState &, const TPoseState &) = default;
};

// The frame's pace: how long ago the layers last moved on, a frame was last composed and
// one was last shown at once. With it a story put back goes on frame for frame as before.
struct TFramePacing
{
    uint32_t SinceUpdate = 0;
    uint32_t SinceInvalidate = 0;
    bool RepaintedNow = false;
    uint32_t SinceRepaintNow = 0;

    friend bool operator==(const TFramePacing &, const TFramePacing &) = default;
};

struct TStoryState
{
    TDocPlace Place;
    // Every variable in memory; a save keeps the locals only, as the globals have their file.
    QList<TQivVariable> Variables;
    // Variables holds the locals only: the globals in memory stay.
    bool LocalsOnly = false;
    // The product the story set (company may be empty); none when Product is empty.
    QString ProductCompany;
    QString Product;
    TBgState Background;
    QList<TScreenObjectState> ScreenObjects;
    QList<TCharData> Characters;
    TPoseState Pose;
    TTextBoxState TextBox;
    TMenuBoxState MenuBox;
    QList<TItemPair> MenuItems;
    TFont TextFont;
    TFont CharFont;
    QString Title;
    QString Chapter;
    QString Section;
    TSoundState Sound;
    TRunState RunState = rsRunning;
    bool ScriptEnded = false;
    bool InTextBlock = false;
    // A timed wait or a sound wait: the time it has left, and whether the effect stops with it.
    uint32_t WaitMs = 0;
    bool CutSound = false;
    TFramePacing Pacing;

    friend bool operator==(const TStoryState &, const TStoryState &) = default;
};
