// The scene's parts and what changes several of them at once: poses, fonts, the menu, the
// story's title, chapter and section, and the resets.
#include "StoryScene.h"

// Builds the parts and wires their callbacks to the listener. The fonts, the text window's look
// and the menu's colour get their start values in Reset, not here. The listener's functions are
// called without a check, and an empty std::function throws, so each one must be set.
TStoryScene::TStoryScene(TClock *clock, TListener listener)
    : FListener(std::move(listener))
{
    FFontManager = std::make_unique<TFontManager>();
    // The callback holds this, so the scene must stay at one address; deleting the copies in the
    // class sees to that.
    FFontManager->FOnLog
        = [this](const QString &text) { FListener.Log(QStringLiteral("Font manager: ") + text); };
    FBgControl = std::make_unique<TBgControl>();
    FBgControl->SetColor(0);
    FTextBox = std::make_unique<TTextBox>(clock);
    FMenuBox = std::make_unique<TSelectionBox>();
    FMenuBox->FBox.SetBorderInset(6);
    FMenuBox->SetCentre(QPoint(VirtualWidth / 2, VirtualHeight / 2));
    FMenuBox->SetMargins(TMargins { 40, 20, 40, 20 });
    FMenuBox->SetMaxWidth(VirtualWidth);
    FMenuBox->SetHighlightColor(0x00FFFF);
    FMenuBox->SetVisible(false);
    FScreenObjects = std::make_unique<TScreenObjectMgr>();
    FCharManager = std::make_unique<TCharManager>();
    FCharManager->FOnChange = [this] { FListener.CharactersChanged(); };
}

// The character goes before the manager that made it, the layers in the reverse order of
// their making.
TStoryScene::~TStoryScene()
{
    FCurrentChar.reset();
    FCharManager.reset();
    FScreenObjects.reset();
    FMenuBox.reset();
    FTextBox.reset();
    FBgControl.reset();
    FFontManager.reset();
}

// Replaces the whole pose at once. The picture is kept with its key colour already transparent,
// and SaveState stores it that way, so RestoreState can put it back without keying it again.
void TStoryScene::ShowPose(
    const TCharRef &character, QImage picture, TColor key, const QString &file)
{
    FCurrentChar = character;
    FPoseTransparentColor = key;
    FPoseFile = file;
    // A bitmap's key colour is made transparent once here, not on every frame.
    FPosePicture = key == clNone ? std::move(picture) : KeyedCopy(picture, key);
    FListener.Invalidate();
}

void TStoryScene::HideCharacter()
{
    // With neither a character nor a picture there is nothing to take away, and no new frame is
    // asked for.
    if (!FCurrentChar && FPosePicture.isNull()) {
        return;
    }
    FCurrentChar.reset();
    FPosePicture = QImage();
    FPoseTransparentColor = clNone;
    FPoseFile.clear();
    FListener.Invalidate();
}

// Narration and speech share one scroller, so whichever of ShowTextFont and ShowCharFont ran last
// decides its font. The name line is left alone here.
void TStoryScene::ShowTextFont()
{
    FMenuBox->SetFont(FTextFont);
    FTextBox->FScroller.SetFont(FTextFont);
}

void TStoryScene::ShowCharFont()
{
    FTextBox->SetNameFont(FCharFont);
    FTextBox->FScroller.SetFont(FCharFont);
}

// Runs change three times, once on each font, so it must not count on a single call. Each font is
// edited in place, not overwritten with FTextFont, and keeps whatever change does not touch.
void TStoryScene::ChangeTextFont(const std::function<void(TFont &)> &change)
{
    change(FTextFont);
    change(FMenuBox->FontForChange());
    change(FTextBox->FScroller.FontForChange());
}

void TStoryScene::ChangeCharFont(const std::function<void(TFont &)> &change)
{
    change(FCharFont);
    change(FTextBox->NameFontForChange());
    change(FTextBox->FScroller.FontForChange());
}

void TStoryScene::LoadFontFolder(const QString &folder)
{
    FFontManager->LoadFolder(folder);
}

void TStoryScene::OpenMenu()
{
    // Without this, a second opening would add the captions below the old ones. The box gets
    // captions only, in the order of FMenuItems, which keeps the targets.
    FMenuBox->Clear();
    for (const TItemPair &item : FMenuItems) {
        FMenuBox->AddItem(item.Caption);
    }
    FMenuBox->SetVisible(true);
}

void TStoryScene::CloseMenu()
{
    FMenuBox->SetVisible(false);
    // The targets go with the items, so the chosen one must be copied out before this call.
    FMenuItems.clear();
}

void TStoryScene::SetTitle(const QString &title)
{
    FTitle = title;
    FListener.TitleChanged(title);
}

// The text is stored before the listener is told, so a listener that asks ChapterText() gets the
// new one. It is told even when the text is the same.
void TStoryScene::SetChapterInfo(const QString &text)
{
    FChapterText = text;
    FListener.ChapterChanged(text);
}

void TStoryScene::SetSectionInfo(const QString &text)
{
    FSectionText = text;
    FListener.SectionChanged(text);
}

void TStoryScene::SetScreenSize(QSize size)
{
    Q_ASSERT(!size.isEmpty());
    FBgControl->SetScreenSize(size);
    // The casts keep the fraction: a screen one and a half times VirtualWidth gives 1.5, where
    // whole numbers would give 1.
    const TScaleFactors factors = MakeScaleFactors(
        size.width() / double(VirtualWidth), size.height() / double(VirtualHeight));
    FBgControl->SetScale(factors);
    FScreenObjects->SetScale(factors);
    FTextBox->SetScale(factors);
    FMenuBox->FScale = factors;
}

void TStoryScene::Reset()
{
    // The tint is not part of the reset: it stays as it was.
    FBgControl->SetColor(0);
    FBgControl->SetFit(true);
    FBgControl->SetPosition(VirtualWidth / 2, VirtualHeight / 2);
    FBgControl->SetZoom(100);
    FTextFont = DefaultFont();
    FCharFont = DefaultFont();
    FCharFont.Color = 0xFFFF00;
    // The name line starts in the default font, without the colour just given to FCharFont;
    // ShowCharFont brings that in.
    FTextBox->SetNameFont(DefaultFont());
    FTextBox->SetBoxRect(TRect { 10, 585, 1014, 763 });
    FTextBox->SetMargins(TMargins { 20, 20, 20, 20 });
    FTextBox->FBox.SetColor(0x808080);
    FTextBox->FBox.SetAlpha(200);
    FTextBox->FScroller.SetFont(DefaultFont());
    FTextBox->FScroller.FMsPerChar = 8;
    FTextBox->FCursor.SetInterval(50);
    FTextBox->SetText(QString());
    FTextBox->SetVisible(true);
    FMenuBox->SetFont(DefaultFont());
    FMenuBox->FBox.SetColor(0x808080);
    FMenuBox->FBox.SetAlpha(200);
    FListener.Invalidate();
}

// A story started again looks as it did at its first start: what the scene reset keeps for
// the story's sake goes with the story.
void TStoryScene::ResetStoryLayers()
{
    FBgControl->SetTintColor(0);
    FBgControl->SetTintAlpha(0);
    FScreenObjects->Clear();
    HideCharacter();
    FFontManager->UnloadAll();
}

// FCurrentChar is not touched here; ResetStoryLayers, which runs before this, lets go of it. The
// title stays.
void TStoryScene::ResetStoryInfo()
{
    FCharManager->Clear();
    SetChapterInfo(QString());
    SetSectionInfo(QString());
}

// Fills the scene's fields only; the TStoryCourse part and Sound are left as they were.
void TStoryScene::SaveState(TStoryState &state) const
{
    state.Background = FBgControl->State();
    state.ScreenObjects = FScreenObjects->State();
    state.Characters = FCharManager->State();
    // An empty name stands for no character, and RestoreState reads it so.
    state.Pose = TPoseState { FCurrentChar ? FCurrentChar->Name : QString(), FPoseFile,
        FPoseTransparentColor, FPosePicture };
    state.TextBox = FTextBox->State();
    state.MenuBox = FMenuBox->State();
    state.MenuItems = FMenuItems;
    state.TextFont = FTextFont;
    state.CharFont = FCharFont;
    state.Title = FTitle;
    state.Chapter = FChapterText;
    state.Section = FSectionText;
}

void TStoryScene::RestoreState(
    const TStoryState &state, const std::function<void(TScreenButton *)> &onClick)
{
    FBgControl->SetState(state.Background);
    FScreenObjects->SetState(state.ScreenObjects, onClick);
    FCharManager->SetState(state.Characters);
    // The character is looked up by name among those just restored, so the manager's state must be
    // set first. If none results, the three pose fields below are emptied too.
    FCurrentChar
        = state.Pose.Character.isEmpty() ? nullptr : FCharManager->Find(state.Pose.Character);
    FPosePicture = FCurrentChar ? state.Pose.Picture : QImage();
    FPoseTransparentColor = FCurrentChar ? state.Pose.Key : clNone;
    FPoseFile = FCurrentChar ? state.Pose.File : QString();
    FTextBox->SetState(state.TextBox);
    FMenuBox->SetState(state.MenuBox);
    FMenuItems = state.MenuItems;
    // The fonts are only stored: ShowTextFont here would lay the text font over what the scroller
    // and the menu were just given.
    FTextFont = state.TextFont;
    FCharFont = state.CharFont;
    // Going back to a moment with the same title, chapter and section tells the listener nothing
    // about them.
    if (FTitle != state.Title) {
        SetTitle(state.Title);
    }
    if (FChapterText != state.Chapter) {
        SetChapterInfo(state.Chapter);
    }
    if (FSectionText != state.Section) {
        SetSectionInfo(state.Section);
    }
    FListener.Invalidate();
}
