// Screen images and buttons placed by scripts over the background. Buttons take pointer
// presses and jump to their labels.
#pragma once

#include <functional>
#include <memory>

#include <QList>
#include <QString>

#include "GraphicControls.h"

class TScreenObject : public TScaledObject
{
public:
    virtual bool HitTest(QPoint /*p*/) const { return false; }

    QString FName;
};

class TScreenButton : public TScreenObject
{
public:
    QString FTarget;
};

class TScreenObjectMgr : public TScaledObject
{
public:
    // True when an object took the press.
    bool MouseDown(QPoint p);
    void MouseMove(QPoint p);
    void MouseUp(QPoint p);

    int Count() const { return static_cast<int>(FObjects.size()); }

    // Removes every image and button.
    void Clear();

    std::function<void(TScreenButton *)> FOnButtonClick;

private:
    QList<std::shared_ptr<TScreenObject>> FObjects;
};
