/*
 * Moves pointer events and drawing through a list of named pictures. The manager offers a press to
 * the objects in list order until one takes it, then sends every move and the release to that
 * captured object alone. Pictures are tested for hits on their source pixels but drawn from a copy
 * that may have its key colour cleared, cut to the current frame. Button clicks run callbacks that
 * may change the list, so capture is dropped before a release is delivered and raw pointers are
 * checked against the list afterwards.
 */
#include "ScreenControls.h"

#include <QPainter>

bool TScreenObject::HitTest(QPoint /*p*/) const
{
    return false;
}

bool TScreenObject::MouseDown(QPoint /*p*/)
{
    return false;
}

void TScreenObject::MouseUp(QPoint /*p*/) { }

void TScreenObject::MouseOver(QPoint /*p*/)
{
    FHovered = true;
}

void TScreenObject::MouseLeave()
{
    FHovered = false;
}

void TScreenImg::LoadPicture(const QString &fileName, bool *damaged)
{
    ShowPicture(fileName, ::LoadPicture(fileName, damaged));
}

// SetPicture clears the file name, so it has to run before the name is stored.
void TScreenImg::ShowPicture(const QString &fileName, const QImage &picture)
{
    SetPicture(picture, fileName.endsWith(QLatin1String(".bmp"), Qt::CaseInsensitive));
    FFile = fileName;
}

// Resets the key colour, frame and strip layout, so SetKeyColor, SetFrame and SetFrameCount must
// be called after a new picture, not before it. The whole width becomes one frame.
void TScreenImg::SetPicture(const QImage &picture, bool bitmap)
{
    FPicture = picture;
    FDrawn = picture;
    FFile.clear();
    FBitmap = bitmap;
    FKeyColor = clNone;
    FTransparent = false;
    FFrameWidth = picture.width();
    FFrame = 0;
    FFrameImageIndex = -1;
    Changed();
}

// Ignored for pictures not marked as bitmaps. The cached frame is dropped because the frame number
// alone would not show that its pixels changed.
void TScreenImg::SetKeyColor(TColor key, bool transparent)
{
    if (!FBitmap) {
        return;
    }
    FKeyColor = key;
    FTransparent = transparent;
    FDrawn = transparent ? KeyedCopy(FPicture, key) : FPicture;
    FFrameImageIndex = -1;
    Changed();
}

void TScreenImg::SetPosition(int x, int y)
{
    FLeft = x;
    FTop = y;
    Changed();
}

void TScreenImg::SetFrame(int frame)
{
    FFrame = frame;
    Changed();
}

int TScreenImg::FrameCount() const
{
    // A picture too narrow for its frames has none: nothing drawn, nothing hit.
    return FFrameWidth > 0 ? FPicture.width() / FFrameWidth : 0;
}

// The division rounds down and FrameCount divides again, so the two need not agree: a width of 10
// with 4 frames gives frames 2 wide and a count of 5. A count of zero or less is taken as 1.
void TScreenImg::SetFrameCount(int count)
{
    FFrameWidth = FPicture.width() / std::max(count, 1);
    FFrameImageIndex = -1;
}

TRect TScreenImg::Bounds() const
{
    return TRect { FLeft, FTop, FLeft + FFrameWidth, FTop + FPicture.height() };
}

bool TScreenImg::HitTest(QPoint p) const
{
    if (FFrameWidth <= 0 || FPicture.isNull()) {
        return false;
    }
    if (p.x() < FLeft || p.x() >= FLeft + FFrameWidth || p.y() < FTop
        || p.y() >= FTop + FPicture.height()) {
        return false;
    }
    // Moves the point into the current frame of the strip: at x 110, with the object at 100 and
    // frame 2 of width 40, column 90 is tested. A frame number past the strip fails the range
    // check below and is never hit.
    const int px = p.x() + FFrame * FFrameWidth - FLeft;
    const int py = p.y() - FTop;
    if (px < 0 || px >= FPicture.width()) {
        return false;
    }
    const QRgb pixel = FPicture.pixel(px, py);
    if (FBitmap) {
        // Compares colour only, with alpha masked off, and applies whether or not transparent
        // drawing is on.
        return (pixel & 0xFFFFFF) != (ToQColor(FKeyColor).rgb() & 0xFFFFFF);
    }
    if (FPicture.hasAlphaChannel()) {
        return qAlpha(pixel) != 0;
    }
    return true;
}

void TScreenImg::Draw(QPainter &canvas)
{
    FVisibilityChanged = false;
    if (!FVisible) {
        return;
    }
    if (FFrameWidth > 0 && !FDrawn.isNull()) {
        // The frame is cut out once per frame change; drawing then scales it like any
        // picture, its scaled copy kept while nothing changes.
        if (FFrameImageIndex != FFrame) {
            // A picture of one frame is its own frame: shared, not copied.
            FFrameImage = FFrameWidth == FDrawn.width()
                ? FDrawn
                : FDrawn.copy(FFrame * FFrameWidth, 0, FFrameWidth, FDrawn.height());
            FFrameImageIndex = FFrame;
        }
        const TRect dst = ScaleRect(
            FScale, TRect { FLeft, FTop, FLeft + FFrameWidth, FTop + FPicture.height() });
        const QPaintDevice *device = canvas.device();
        const QRect screen = device ? QRect(0, 0, device->width(), device->height()) : QRect();
        FScaled.Draw(
            canvas, FFrameImage, TRect64 { dst.Left, dst.Top, dst.Right, dst.Bottom }, screen);
    }
    FChanged = false;
}

// Takes every press it is given; the manager has already tested the point.
bool TScreenButton::MouseDown(QPoint /*p*/)
{
    FPressed = true;
    if (FrameCount() >= 2) {
        SetFrame(1);
    }
    Changed();
    return true;
}

void TScreenButton::MouseUp(QPoint p)
{
    FPressed = false;
    // The frame changes before the hit test, so the pixel tested belongs to the released look, not
    // the pressed one. The click comes last because its callback may remove this button.
    SetFrame(FHovered && FrameCount() >= 3 ? 2 : 0);
    if (HitTest(p)) {
        Click();
    }
}

void TScreenButton::MouseOver(QPoint /*p*/)
{
    // While captured, the button gets this call on every move, even from outside its bounds;
    // returning early keeps the pressed frame.
    if (FHovered || FPressed) {
        return;
    }
    FHovered = true;
    if (FrameCount() >= 3) {
        SetFrame(2);
    }
}

void TScreenButton::MouseLeave()
{
    // A button still held keeps its pressed frame after losing the hover.
    SetFrame(FPressed && FrameCount() >= 2 ? 1 : 0);
    FHovered = false;
}

void TScreenButton::Click()
{
    if (FOnClick) {
        FOnClick(this);
    }
}

// The object must not be null. It gets the current scale here, since SetScale reaches only objects
// already in the list.
void TScreenObjectMgr::Add(std::unique_ptr<TScreenObject> object)
{
    object->SetScale(FScale);
    FItems.push_back(std::move(object));
    Changed();
}

// Ends a press as if the button were released at the last known pointer position, which may click.
// Capture is cleared first, so a callback that calls Clear or Delete does not release the same
// object twice.
void TScreenObjectMgr::ReleaseCapture()
{
    if (!FCaptured) {
        return;
    }
    TScreenObject *captured = FCaptured;
    FCaptured = nullptr;
    captured->MouseUp(FMousePos);
}

bool TScreenObjectMgr::Delete(const QString &name)
{
    for (auto it = FItems.begin(); it != FItems.end(); ++it) {
        if ((*it)->Name.compare(name, Qt::CaseInsensitive) != 0) {
            continue;
        }
        // Capture has to end before the object is destroyed, or FCaptured would point at freed
        // memory. The loop's iterator is not used after this, as a callback may have changed the
        // list.
        if (FCaptured == it->get()) {
            ReleaseCapture();
        }
        // The release may have run a click; find the object again before removing it.
        const auto again = std::find_if(FItems.begin(), FItems.end(),
            [&](const auto &item) { return item->Name.compare(name, Qt::CaseInsensitive) == 0; });
        if (again != FItems.end()) {
            FItems.erase(again);
        }
        Changed();
        return true;
    }
    return false;
}

// The release runs while the objects still exist; whatever its callback adds is removed too.
void TScreenObjectMgr::Clear()
{
    ReleaseCapture();
    FItems.clear();
    Changed();
}

bool TScreenObjectMgr::Update(int time)
{
    bool result = FChanged;
    for (const auto &item : FItems) {
        // The call stands left of the || so that every object is updated, even once the result is
        // true.
        result = item->Update(time) || result;
    }
    return result;
}

// On false, area is left untouched and the whole frame must be redrawn. On true, it covers the
// bounds of the changed objects and stays a default rectangle when there are none.
bool TScreenObjectMgr::ChangedWithin(TRect &area) const
{
    if (FChanged || FVisibilityChanged) {
        return false;
    }
    TRect changed;
    for (const auto &item : FItems) {
        if (item->IsChanged()) {
            changed = changed.United(item->Bounds());
        }
    }
    area = changed;
    return true;
}

void TScreenObjectMgr::Draw(QPainter &canvas)
{
    for (const auto &item : FItems) {
        item->Draw(canvas);
    }
    FChanged = false;
    FVisibilityChanged = false;
}

void TScreenObjectMgr::SetScale(const TScaleFactors &factors)
{
    for (const auto &item : FItems) {
        item->SetScale(factors);
    }
    TScaledObject::SetScale(factors);
}

bool TScreenObjectMgr::MouseDown(QPoint p)
{
    FMousePos = p;
    TScreenObject *taken = nullptr;
    for (const auto &item : FItems) {
        if (item->HitTest(p) && item->MouseDown(p)) {
            taken = item.get();
            break;
        }
    }
    if (!taken) {
        return false;
    }
    FCaptured = taken;
    // Moves now go only to the captured object, so the others would otherwise keep their hover
    // look until the release.
    for (const auto &item : FItems) {
        if (item.get() != taken && item->Hovered()) {
            item->MouseLeave();
        }
    }
    return true;
}

void TScreenObjectMgr::MouseUp(QPoint p)
{
    FMousePos = p;
    if (!FCaptured) {
        return;
    }
    TScreenObject *captured = FCaptured;
    FCaptured = nullptr;
    // The release may click, and a click may jump or even drop objects: the object is
    // looked up again before it is used after that.
    captured->MouseUp(p);
    // Compares addresses only, so the pointer is not followed if the object is gone.
    const bool stillThere = std::any_of(
        FItems.begin(), FItems.end(), [&](const auto &item) { return item.get() == captured; });
    // During capture the object is never told that the pointer left, so a release outside it has
    // to end the hover here. The MouseMove that follows, with capture over, sets the hover for all
    // objects again.
    if (stillThere && !captured->HitTest(p)) {
        captured->MouseLeave();
    }
    MouseMove(p);
}

void TScreenObjectMgr::MouseMove(QPoint p)
{
    FMousePos = p;
    if (FCaptured) {
        FCaptured->MouseOver(p);
        return;
    }
    for (const auto &item : FItems) {
        if (item->HitTest(p)) {
            if (!item->Hovered()) {
                item->MouseOver(p);
            }
        } else if (item->Hovered()) {
            item->MouseLeave();
        }
    }
}
