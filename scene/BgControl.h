// The background layer: a colour, optionally covered by one picture that is stretched to
// the screen ("fit") or shown at its own size around a chosen point ("free"), zoomed and
// tinted. Position, zoom and tint glide to new values over a given time.
#pragma once

#include <QColor>
#include <QImage>
#include <QSize>

#include "GraphicControls.h"

// A value that moves to a target over a given time, landing on it exactly when the time
// runs out.
struct TGlide
{
    double Value = 0;
    double Target = 0;
    uint32_t Remaining = 0;

    // Jumps to value at once, ending a glide.
    void Set(double value);
    void Start(double target, uint32_t time);
    // Moves by the share of the remaining time that has elapsed; false when not gliding.
    bool Advance(int elapsed);

    bool Running() const { return Remaining > 0; }
};

// What the background shows, glides taken at their ends.
struct TBgState
{
    TColor Color = 0;
    // The picture's file, as it was loaded; empty without a picture.
    QString File;
    QImage Picture;
    bool Fit = false;
    double X = 0;
    double Y = 0;
    double Zoom = 0;
    TColor TintColor = 0;
    double TintAlpha = 0;
    bool Visible = true;

    // A new field is one line here, with its traits (StateFields.h); TBgControl::State and SetState
    // copy it.
    template <typename S, typename V> static void Fields(S &s, V &v)
    {
        v("color", s.Color);
        v("file", s.File, fdPicture);
        v("picture", s.Picture, fdDecoded);
        v("fit", s.Fit);
        v("x", s.X);
        v("y", s.Y);
        v("zoom", s.Zoom);
        v("tintColor", s.TintColor);
        v("tintAlpha", s.TintAlpha);
        v("visible", s.Visible);
    }

    friend bool operator==(const TBgState &, const TBgState &) = default;
};

class TBgControl : public TScaledObject
{
public:
    TBgState State() const;
    void SetState(const TBgState &state);

    void SetColor(TColor color);
    void SetScreenSize(QSize size);
    // Decodes the file first: a picture that cannot be read leaves the shown one in place.
    // damaged: see ::LoadPicture.
    void LoadPicture(const QString &fileName, bool *damaged = nullptr);
    // Shows a picture already decoded from the file.
    void ShowPicture(const QString &fileName, const QImage &picture);
    void ClearPicture();
    void SetFit(bool fit);
    void SetPosition(int x, int y);
    void MoveTo(int x, int y, uint32_t time);
    void SetZoom(int zoom);
    void ZoomTo(int zoom, uint32_t time);
    void SetTintColor(TColor color);
    void SetTintAlpha(int alpha);
    void FadeTintTo(int alpha, uint32_t time);
    bool Update(int elapsed) override;
    void Draw(QPainter &canvas) override;

    // Where the picture lands in device pixels (right and bottom exclusive).
    TRect64 PictureRect() const;

    TColor Color() const { return FColor; }

    const QImage &Picture() const { return FPicture; }

    bool Fit() const { return FFit; }

    TFloatPoint Position() const { return MakeFloatPoint(FPosX.Value, FPosY.Value); }

    double Zoom() const { return FZoom.Value; }

    TColor TintColor() const { return FTintColor; }

    double TintAlpha() const { return FTintAlpha.Value; }

    bool Moving() const { return FPosX.Running() || FZoom.Running(); }

    // Whether any glide, the tint's included, still changes the layer.
    bool Animating() const { return Moving() || FTintAlpha.Running(); }

private:
    TColor FColor = 0;
    QString FFile;
    int FScreenWidth = 0;
    int FScreenHeight = 0;
    QImage FPicture;
    bool FFit = false;
    // Both coordinates glide over the same time.
    TGlide FPosX;
    TGlide FPosY;
    TGlide FZoom;
    TColor FTintColor = 0;
    TGlide FTintAlpha;
    TScaledPicture FScaled;
    // The tint's colour and alpha, and the pixel a fill with them lays over the picture.
    QColor FTintPixelColor;
    QRgb FTintPixel = 0;
};
