// Taking and giving back what each layer of the scene shows. A state shares its pictures
// with the layer (Qt's images are shared until written), so taking one copies no pixels,
// and giving one back decodes nothing again.
#include <algorithm>

#include "BgControl.h"
#include "Clock.h"
#include "ScreenControls.h"
#include "SelectionBox.h"
#include "TextboxControl.h"

TBgState TBgControl::State() const
{
    TBgState state;
    state.Color = FColor;
    state.File = FFile;
    state.Picture = FPicture;
    state.Fit = FFit;
    // Position, zoom and tint strength are stored as their Target alone, so no progress towards it
    // is part of the state.
    state.X = FPosX.Target;
    state.Y = FPosY.Target;
    state.Zoom = FZoom.Target;
    state.TintColor = FTintColor;
    state.TintAlpha = FTintAlpha.Target;
    state.Visible = FVisible;
    return state;
}

void TBgControl::SetState(const TBgState &state)
{
    FColor = state.Color;
    // Equal cache keys mean that both images share the same pixels, so the scaled copy still fits
    // and is kept. The same file decoded a second time has another key and is scaled anew.
    if (state.Picture.cacheKey() != FPicture.cacheKey()) {
        FPicture = state.Picture;
        FScaled.Reset();
    }
    FFile = state.File;
    FFit = state.Fit;
    FPosX.Set(state.X);
    FPosY.Set(state.Y);
    FZoom.Set(state.Zoom);
    FTintColor = state.TintColor;
    FTintAlpha.Set(state.TintAlpha);
    SetVisible(state.Visible);
    Changed();
}

TBoxState TTransparentBox::State() const
{
    TBoxState state;
    state.Alpha = FAlpha;
    state.Color = FColor;
    state.Inset = FBorderInset;
    state.Size = FImage.size();
    // File and picture are filled in only for a picture box. For a painted panel the picture stays
    // null, and that null is how SetState tells the two kinds apart.
    if (FPicture) {
        state.File = FFile;
        state.Picture = FImage;
    }
    return state;
}

void TTransparentBox::SetState(const TBoxState &state)
{
    FAlpha = state.Alpha;
    FColor = state.Color;
    FBorderInset = state.Inset;
    if (!state.Picture.isNull()) {
        if (!FPicture || FImage.cacheKey() != state.Picture.cacheKey()) {
            FImage = state.Picture;
            FPicture = true;
            Changed();
        }
        FFile = state.File;
        // Set even when the picture stayed the same, because alpha, colour and inset were replaced
        // above without being compared.
        FDirty = true;
        return;
    }
    // A painted panel is painted whole from its colour and inset, so its size is all that
    // must come back.
    if (FPicture || FImage.size() != state.Size) {
        // At least one pixel each way keeps the size valid: a saved 0 by 40 becomes 1 by 40. The
        // new pixels are uninitialised, so the panel must be marked for rendering below.
        FImage = QImage(state.Size.expandedTo(QSize(1, 1)), QImage::Format_RGB32);
        FPicture = false;
        FFile.clear();
        FScaled.Reset();
    }
    MarkForRender();
}

TAniState TAniBitmap::State() const
{
    // The values follow the member order of TAniState. The last one is the time since the last
    // tick, not the tick itself, so the state still fits when the clock reads something else.
    return TAniState { FFile, FImage, FFrameWidth, FFrameHeight, FInterval, FFrame,
        FClock->Ticks() - FLastTick };
}

void TAniBitmap::SetState(const TAniState &state)
{
    if (FImage.cacheKey() != state.Image.cacheKey()) {
        FImage = state.Image;
        FKeyed = QImage();
    }
    FFile = state.File;
    FFrameWidth = state.FrameWidth;
    FFrameHeight = state.FrameHeight;
    FInterval = state.Interval;
    // Recount comes after the new image and frame size, and before FFrameCount limits the frame:
    // with 4 frames a saved frame 7 becomes 3. With no frames std::clamp is avoided, since its
    // upper bound would lie below its lower one.
    Recount();
    FFrame = FFrameCount > 0 ? std::clamp(state.Frame, 0, FFrameCount - 1) : 0;
    // A state taken 30 ms after a tick and restored at clock 90000 puts the last tick at 89970, so
    // those 30 ms still count.
    FLastTick = FClock->Ticks() - state.SinceMs;
}

void TScreenImg::SaveState(TScreenObjectState &state) const
{
    state.Name = Name;
    state.File = FFile;
    state.Picture = FPicture;
    state.Drawn = FDrawn;
    state.Bitmap = FBitmap;
    state.Key = FKeyColor;
    state.Transparent = FTransparent;
    state.Position = QPoint(FLeft, FTop);
    state.FrameWidth = FFrameWidth;
    state.Frame = FFrame;
    state.Visible = FVisible;
}

// Sets the fields directly instead of calling SetPicture, which would clear the file name, key
// colour and frame that the state brings.
void TScreenImg::SetState(const TScreenObjectState &state)
{
    Name = state.Name;
    FFile = state.File;
    FPicture = state.Picture;
    FBitmap = state.Bitmap;
    FKeyColor = state.Key;
    FTransparent = state.Transparent;
    // A state read from a file brings no keyed copy: it is made again here.
    FDrawn = !state.Drawn.isNull() || state.Picture.isNull() ? state.Drawn
        : FBitmap && FTransparent                            ? KeyedCopy(FPicture, FKeyColor)
                                                             : FPicture;
    FLeft = state.Position.x();
    FTop = state.Position.y();
    FFrameWidth = state.FrameWidth;
    FFrame = state.Frame;
    // Makes the next Draw cut its frame again; with an equal frame number it would go on showing
    // the one cut from the previous picture.
    FFrameImageIndex = -1;
    SetVisible(state.Visible);
    Changed();
}

QList<TScreenObjectState> TScreenObjectMgr::State() const
{
    QList<TScreenObjectState> state;
    state.reserve(static_cast<qsizetype>(FItems.size()));
    for (const auto &item : FItems) {
        // Objects that are not images have no state and are left out. The rest keep their list
        // order, which SetState rebuilds by adding them one by one.
        const auto *image = dynamic_cast<const TScreenImg *>(item.get());
        if (!image) {
            continue;
        }
        TScreenObjectState &entry = state.emplace_back();
        image->SaveState(entry);
        if (const auto *button = dynamic_cast<const TScreenButton *>(image)) {
            entry.Button = true;
            entry.Target = button->FTargetLabel;
        }
    }
    return state;
}

void TScreenObjectMgr::SetState(
    const QList<TScreenObjectState> &state, const std::function<void(TScreenButton *)> &onClick)
{
    // This may release a captured button and run its click, so it has to finish before the new
    // objects go in.
    Clear();
    for (const TScreenObjectState &entry : state) {
        std::unique_ptr<TScreenImg> image;
        if (entry.Button) {
            auto button = std::make_unique<TScreenButton>();
            button->FTargetLabel = entry.Target;
            button->FOnClick = onClick;
            image = std::move(button);
        } else {
            image = std::make_unique<TScreenImg>();
        }
        image->SetState(entry);
        Add(std::move(image));
    }
}

TMenuBoxState TSelectionBox::State() const
{
    TMenuBoxState state;
    state.Items = FItems;
    state.Centre = FCentre;
    state.Margins = FMargins;
    state.MaxWidth = FMaxWidth;
    state.HighlightColor = FHighlightColor;
    state.Visible = FVisible;
    state.Font = FFont;
    state.Selected = FSelected;
    state.Box = FBox.State();
    return state;
}

void TSelectionBox::SetState(const TMenuBoxState &state)
{
    FItems = state.Items;
    FCentre = state.Centre;
    FMargins = state.Margins;
    FMaxWidth = state.MaxWidth;
    FHighlightColor = state.HighlightColor;
    FVisible = state.Visible;
    FFont = state.Font;
    FSelected = state.Selected;
    FBox.SetState(state.Box);
    FSelectionChanged = true;
    // The item rectangles are not part of the state: they are dropped here and worked out again by
    // the next layout.
    InvalidateLayout();
}

TTextBoxState TTextBox::State() const
{
    TTextBoxState state;
    state.Visible = FVisible;
    state.BoxRect = FBoxRect;
    state.Margins = FMargins;
    state.NameFont = FNameFont;
    state.Name = FName;
    state.NameShown = FNameShown;
    state.Box = FBox.State();
    state.Cursor = FCursor.State();
    state.Text = FScroller.Text();
    state.Shown = FScroller.Shown();
    state.Elapsed = FScroller.Elapsed();
    state.Font = FScroller.Font();
    state.MsPerChar = FScroller.FMsPerChar;
    return state;
}

void TTextBox::SetState(const TTextBoxState &state)
{
    SetVisible(state.Visible);
    FBoxRect = state.BoxRect;
    FMargins = state.Margins;
    FNameFont = state.NameFont;
    FName = state.Name;
    FNameShown = state.NameShown;
    FBox.SetState(state.Box);
    FCursor.SetState(state.Cursor);
    FScroller.SetText(state.Text);
    FScroller.SetFont(state.Font);
    // Limited by the length of the new text: with 40 characters a saved count of 55 becomes 40,
    // and a negative one becomes 0.
    FScroller.SetShown(std::clamp(state.Shown, 0, static_cast<int>(state.Text.size())));
    FScroller.SetElapsed(std::max(state.Elapsed, 0));
    FScroller.FMsPerChar = state.MsPerChar;
    FTypedKnown = false;
    Changed();
}
