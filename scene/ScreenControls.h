// Screen images and buttons placed by scripts over the background, each under a name.
// Buttons show frames of a horizontal strip (normal, pressed, hover), take pointer presses
// and report clicks. The manager keeps them in one list: the drawing order (later ones on
// top) and the hit order (earlier ones first).
#pragma once

#include <functional>
#include <memory>

#include <QImage>
#include <QList>
#include <QString>

#include "GraphicControls.h"

// One screen image or button as it stands: its picture (and the copy drawn, with the key
// colour made transparent), place and frame.
struct TScreenObjectState
{
    bool Button = false;
    QString Name;
    QString File;
    QImage Picture;
    QImage Drawn;
    bool Bitmap = false;
    TColor Key = clNone;
    bool Transparent = false;
    QPoint Position;
    int FrameWidth = 0;
    int Frame = 0;
    bool Visible = true;
    QString Target;

    // A new field is one line here, with its traits (StateFields.h); TScreenImg::SaveState and
    // SetState (and the manager's, for a button's) copy it. The buttons on offer decide what
    // the story does next.
    template <typename S, typename V> static void Fields(S &s, V &v)
    {
        v("button", s.Button, fdDecides);
        v("name", s.Name, fdDecides);
        v("file", s.File, fdPicture);
        v("picture", s.Picture, fdDecoded);
        // Made again from the picture when the state is shown.
        v("drawn", s.Drawn, fdNotSaved);
        v("bitmap", s.Bitmap);
        v("key", s.Key);
        v("transparent", s.Transparent);
        v("position", s.Position);
        v("frameWidth", s.FrameWidth);
        v("frame", s.Frame);
        v("visible", s.Visible, fdDecides);
        v("target", s.Target, fdDecides);
    }

    // A screen image offers nothing to click.
    bool InKey() const { return Button; }

    friend bool operator==(const TScreenObjectState &, const TScreenObjectState &) = default;
};

class TScreenObject : public TScaledObject
{
public:
    // Where the object draws, in virtual pixels.
    virtual TRect Bounds() const { return TRect(); }

    virtual bool HitTest(QPoint p) const;
    // True when the object takes the press.
    virtual bool MouseDown(QPoint p);
    virtual void MouseUp(QPoint p);
    virtual void MouseOver(QPoint p);
    virtual void MouseLeave();

    bool Hovered() const { return FHovered; }

    QString Name;

protected:
    bool FHovered = false;
};

class TScreenImg : public TScreenObject
{
public:
    // Decodes the file (any format the picture reader knows); fails with the reader's reason.
    // damaged: see ::LoadPicture.
    void LoadPicture(const QString &fileName, bool *damaged = nullptr);
    // Shows a picture already decoded from the file.
    void ShowPicture(const QString &fileName, const QImage &picture);
    void SetPicture(const QImage &picture, bool bitmap);
    // A bitmap's key colour: its pixels are not drawn when transparent drawing is on, and
    // are never hit (clNone counts as white there).
    void SetKeyColor(TColor key, bool transparent);
    void SetPosition(int x, int y);
    void SetFrame(int frame);
    int FrameCount() const;
    void SetFrameCount(int count);
    TRect Bounds() const override;
    bool HitTest(QPoint p) const override;
    void Draw(QPainter &canvas) override;

    int Frame() const { return FFrame; }

    int FrameWidth() const { return FFrameWidth; }

    QPoint Position() const { return QPoint(FLeft, FTop); }

    const QImage &Picture() const { return FPicture; }

    void SaveState(TScreenObjectState &state) const;
    void SetState(const TScreenObjectState &state);

private:
    QImage FPicture;
    QString FFile;
    bool FTransparent = false;
    // What is drawn: the picture, or its copy with the key colour made transparent.
    QImage FDrawn;
    QImage FFrameImage;
    int FFrameImageIndex = -1;
    bool FBitmap = false;
    TColor FKeyColor = clNone;
    int FLeft = 0;
    int FTop = 0;
    int FFrameWidth = 0;
    int FFrame = 0;
    TScaledPicture FScaled;
};

class TScreenButton : public TScreenImg
{
public:
    bool MouseDown(QPoint p) override;
    void MouseUp(QPoint p) override;
    void MouseOver(QPoint p) override;
    void MouseLeave() override;
    void Click();

    bool Pressed() const { return FPressed; }

    QString FTargetLabel;
    std::function<void(TScreenButton *)> FOnClick;

private:
    bool FPressed = false;
};

class TScreenObjectMgr : public TScaledObject
{
public:
    void Add(std::unique_ptr<TScreenObject> object);
    // Removes the first object of that name (any case); false when there is none.
    bool Delete(const QString &name);
    void Clear();
    bool Update(int time) override;
    void Draw(QPainter &canvas) override;
    // A button that changed its frame changed only its own place; objects added or
    // removed change the whole frame.
    bool ChangedWithin(TRect &area) const override;
    void SetScale(const TScaleFactors &factors) override;
    // True when an object took the press.
    bool MouseDown(QPoint p);
    void MouseUp(QPoint p);
    void MouseMove(QPoint p);

    int Count() const { return static_cast<int>(FItems.size()); }

    TScreenObject *Item(int index) const { return FItems.at(index).get(); }

    TScreenObject *Captured() const { return FCaptured; }

    QList<TScreenObjectState> State() const;
    // Replaces every object with the state's; each button clicks through onClick.
    void SetState(const QList<TScreenObjectState> &state,
        const std::function<void(TScreenButton *)> &onClick);

private:
    void ReleaseCapture();

    std::vector<std::unique_ptr<TScreenObject>> FItems;
    TScreenObject *FCaptured = nullptr;
    QPoint FMousePos;
};
