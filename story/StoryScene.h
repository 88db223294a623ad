// What the story shows: the background, the character in its pose, the screen images and
// buttons, the text window and the choice menu, the fonts the story set for narration and
// speech, and the title, chapter and section. It composes nothing and reads no script: the
// interpreter and the command handlers change it, the frame composer draws its layers.
#pragma once

#include <functional>
#include <memory>

#include <QImage>
#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>

#include "BgControl.h"
#include "CharManager.h"
#include "FontUtils.h"
#include "ScreenControls.h"
#include "SelectionBox.h"
#include "StoryState.h"
#include "TextboxControl.h"

class TClock;

class TStoryScene
{
public:
    // What the scene tells its owner, as it happens.
    struct TListener
    {
        // A line for the console.
        std::function<void(const QString &)> Log;
        // Something changed that the frame shows: it is composed again.
        std::function<void()> Invalidate;
        std::function<void(const QString &)> TitleChanged;
        std::function<void(const QString &)> ChapterChanged;
        std::function<void(const QString &)> SectionChanged;
        std::function<void()> CharactersChanged;
    };

    TStoryScene(TClock *clock, TListener listener);
    ~TStoryScene();
    TStoryScene(const TStoryScene &) = delete;
    TStoryScene &operator=(const TStoryScene &) = delete;

    // The layers, bottom to top: background, character, screen objects, text window, menu.
    TBgControl &Background() { return *FBgControl; }

    const TBgControl &Background() const { return *FBgControl; }

    TScreenObjectMgr &ScreenObjects() { return *FScreenObjects; }

    const TScreenObjectMgr &ScreenObjects() const { return *FScreenObjects; }

    TTextBox &TextBox() { return *FTextBox; }

    const TTextBox &TextBox() const { return *FTextBox; }

    TSelectionBox &MenuBox() { return *FMenuBox; }

    const TSelectionBox &MenuBox() const { return *FMenuBox; }

    TCharManager &Characters() { return *FCharManager; }

    const TCharManager &Characters() const { return *FCharManager; }

    // The character shown and its pose's picture, its key colour already transparent.
    const TCharRef &CurrentChar() const { return FCurrentChar; }

    const QImage &PosePicture() const { return FPosePicture; }

    // Shows the pose's picture (read from file) for character; key: the colour drawn
    // transparent, or clNone.
    void ShowPose(const TCharRef &character, QImage picture, TColor key, const QString &file);
    void HideCharacter();

    // The fonts the story set: narration is typed in the text font, which the menu shares;
    // speech in the character font, which the name line shares.
    const TFont &TextFont() const { return FTextFont; }

    const TFont &CharFont() const { return FCharFont; }

    // Stores the font for the text that comes next; Show... gives it to the parts that show
    // it now.
    void SetTextFont(const TFont &font) { FTextFont = font; }

    void SetCharFont(const TFont &font) { FCharFont = font; }

    void ShowTextFont();
    void ShowCharFont();
    // Changes the stored font and the fonts now shown with it alike: a size or a colour.
    void ChangeTextFont(const std::function<void(TFont &)> &change);
    void ChangeCharFont(const std::function<void(TFont &)> &change);
    // Adds the font files of the story's fonts folder.
    void LoadFontFolder(const QString &folder);

    // The paths of the story's own font files now loaded.
    QStringList LoadedFonts() const { return FFontManager->Files(); }

    // The menu: items are collected, then shown together, and gone once one was chosen.
    const QList<TItemPair> &MenuItems() const { return FMenuItems; }

    void AddMenuItem(const TItemPair &item) { FMenuItems.append(item); }

    void OpenMenu();
    void CloseMenu();

    const QString &Title() const { return FTitle; }

    const QString &ChapterText() const { return FChapterText; }

    const QString &SectionText() const { return FSectionText; }

    void SetTitle(const QString &title);
    void SetChapterInfo(const QString &text);
    void SetSectionInfo(const QString &text);

    // The layers are drawn at the screen's size (device pixels, not empty).
    void SetScreenSize(QSize size);

    // The scene reset: the background's colour, fit, place and zoom, the fonts, the text
    // window and the menu's box as they are at the start. The background's picture and tint,
    // the screen objects and the character stay.
    void Reset();
    // What goes with the story besides: the tint, the screen objects, the character shown
    // and the story's font files; then the characters and the chapter and section.
    void ResetStoryLayers();
    void ResetStoryInfo();

    // Writes what the scene shows into state, and shows what state holds; buttons click
    // through onClick. Nothing is decoded: the state brings its pictures.
    void SaveState(TStoryState &state) const;
    void RestoreState(
        const TStoryState &state, const std::function<void(TScreenButton *)> &onClick);

private:
    TListener FListener;
    std::unique_ptr<TFontManager> FFontManager;
    std::unique_ptr<TBgControl> FBgControl;
    std::unique_ptr<TTextBox> FTextBox;
    std::unique_ptr<TSelectionBox> FMenuBox;
    std::unique_ptr<TScreenObjectMgr> FScreenObjects;
    std::unique_ptr<TCharManager> FCharManager;

    TFont FTextFont;
    TFont FCharFont;
    TCharRef FCurrentChar;
    QImage FPosePicture;
    TColor FPoseTransparentColor = clNone;
    QString FPoseFile;
    QList<TItemPair> FMenuItems;
    QString FTitle = QStringLiteral("QivParser");
    QString FChapterText;
    QString FSectionText;
};
