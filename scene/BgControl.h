// The background layer: a colour, optionally covered by one picture that is stretched to
// the screen ("fit") or shown at its own size around a chosen point ("free"), zoomed and
// tinted. Position, zoom and tint glide to new values over a given time.
#pragma once

#include <QImage>
#include <QSize>

#include "GraphicControls.h"

class TBgControl : public TScaledObject
{
public:
    void SetColor(TColor color);
    void SetScreenSize(QSize size);
    // Decodes the file first: a picture that cannot be read leaves the shown one in place.
    void LoadPicture(const QString &fileName);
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

    TFloatPoint Position() const { return FPosition; }

    double Zoom() const { return FZoom; }

    TColor TintColor() const { return FTintColor; }

    double TintAlpha() const { return FTintAlpha; }

    bool Moving() const { return FPosTime > 0 || FZoomTime > 0; }

private:
    TColor FColor = 0;
    int FScreenWidth = 0;
    int FScreenHeight = 0;
    QImage FPicture;
    bool FFit = false;
    TFloatPoint FPosition;
    int FTargetX = 0;
    int FTargetY = 0;
    uint32_t FPosTime = 0;
    double FZoom = 0;
    int FTargetZoom = 0;
    uint32_t FZoomTime = 0;
    TColor FTintColor = 0;
    double FTintAlpha = 0;
    int FTargetTintAlpha = 0;
    uint32_t FTintTime = 0;
    TScaledPicture FScaled;
};
