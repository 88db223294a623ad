#include "ScreenControls.h"

bool TScreenObjectMgr::MouseDown(QPoint p)
{
    // The topmost object under the pointer takes the press.
    for (auto it = FObjects.crbegin(); it != FObjects.crend(); ++it) {
        if ((*it)->Visible() && (*it)->HitTest(p))
            return true;
    }
    return false;
}

void TScreenObjectMgr::MouseMove(QPoint /*p*/) { }

void TScreenObjectMgr::MouseUp(QPoint /*p*/) { }

void TScreenObjectMgr::Clear()
{
    if (FObjects.isEmpty())
        return;
    FObjects.clear();
    Changed();
}
