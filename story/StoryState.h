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

// The fields of each part are listed once, in its Fields beside its type: what the saves
// write and read, what decides what the story does next and which fields name files all
// follow from those lists (see StateFields.h). A new field is one line in its part's list,
// saying what it is: whether it decides what the story does next (fdDecides), whether it
// names a file and of which kind (fdPicture, fdMusic, fdSound), whether saves leave it out
// (fdNotSaved, fdDecoded), and the minor version of the save format that brings it
// (fdSince(1) for the first field added after format 2.0, with TSaveFile::MinorVersion raised
// to 1). Beside that line, the part's State() and SetState() (for these here,
// TStoryPlayer::TakeState and ApplyState, or the scene's SaveState and RestoreState) copy it.

// One item of a choice menu: what it shows and the label it jumps to.
struct TItemPair
{
    QString Caption;
    QString Target;

    template <typename S, typename V> static void Fields(S &s, V &v)
    {
        v("caption", s.Caption, fdDecides);
        v("target", s.Target, fdDecides);
    }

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

    template <typename S, typename V> static void Fields(S &s, V &v)
    {
        v("character", s.Character);
        v("file", s.File, fdPicture);
        v("key", s.Key);
        v("picture", s.Picture, fdDecoded);
    }

    // The picture decoded from the file is drawn with its key colour made transparent.
    void Decoded()
    {
        if (Key != clNone) {
            Picture = KeyedCopy(Picture, Key);
        }
    }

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

    template <typename S, typename V> static void Fields(S &s, V &v)
    {
        v("sinceUpdate", s.SinceUpdate);
        v("sinceInvalidate", s.SinceInvalidate);
        v("repaintedNow", s.RepaintedNow);
        v("sinceRepaintNow", s.SinceRepaintNow);
    }

    friend bool operator==(const TFramePacing &, const TFramePacing &) = default;
};

// What a story saved can wait for: it never quits.
constexpr bool ValidInSave(TRunState state)
{
    return state >= rsRunning && state <= rsWaitButton && state != rsQuit;
}

// Where the story stands and what it waits for, apart from what it shows: the part of a
// state that the explorer keeps for each state on its own, the scene being shared.
struct TStoryCourse
{
    TDocPlace Place;
    // Every variable in memory; a save keeps the locals only, as the globals have their file.
    QList<TQivVariable> Variables;
    // The product the story set (company may be empty); none when Product is empty.
    QString ProductCompany;
    QString Product;
    TRunState RunState = rsRunning;
    // A timed wait or a sound wait: the time it has left, and whether the effect stops with it.
    uint32_t WaitMs = 0;
    TFramePacing Pacing;
    // Variables holds the locals only: the globals in memory stay. A state read from a save
    // has the locals only.
    bool LocalsOnly = false;
    bool ScriptEnded = false;
    bool InTextBlock = false;
    bool CutSound = false;

    template <typename S, typename V> static void Fields(S &s, V &v)
    {
        v("place", s.Place, fdDecides);
        v("variables", s.Variables, fdDecides);
        v("localsOnly", s.LocalsOnly, fdNotSaved);
        // The product's globals come with it, whatever the case of its names.
        v("productCompany", s.ProductCompany, fdDecidesNoCase);
        v("product", s.Product, fdDecidesNoCase);
        v("runState", s.RunState, fdDecides);
        v("scriptEnded", s.ScriptEnded);
        v("inTextBlock", s.InTextBlock, fdDecides);
        v("waitMs", s.WaitMs);
        v("cutSound", s.CutSound);
        v("pacing", s.Pacing);
    }

    friend bool operator==(const TStoryCourse &, const TStoryCourse &) = default;
};

struct TStoryState : TStoryCourse
{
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

    template <typename S, typename V> static void Fields(S &s, V &v)
    {
        TStoryCourse::Fields(s, v);
        v("background", s.Background);
        v("screenObjects", s.ScreenObjects, fdDecides);
        v("characters", s.Characters, fdDecides);
        v("pose", s.Pose);
        v("textBox", s.TextBox);
        v("menuBox", s.MenuBox);
        v("menuItems", s.MenuItems, fdDecides);
        v("textFont", s.TextFont);
        v("charFont", s.CharFont);
        v("title", s.Title);
        v("chapter", s.Chapter);
        v("section", s.Section);
        v("sound", s.Sound);
    }

    friend bool operator==(const TStoryState &, const TStoryState &) = default;
};
