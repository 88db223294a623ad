// The page of save slots that Game › Save and Game › Load open: every slot with a thumbnail
// of its screen, the date and time, the chapter and section and the first words of its page.
// Saving picks any slot (a used one is overwritten after asking); loading picks a used one.
#pragma once

#include <optional>

#include <QDialog>
#include <QList>

#include "StorySaves.h"

class QToolButton;

using TSlotView = TStorySaves::TSlot;

class TSaveSlotsDialog : public QDialog
{
    Q_OBJECT

public:
    enum class TMode
    {
        Save,
        Load
    };

    TSaveSlotsDialog(TMode mode, const QList<TSlotView> &slots, QWidget *parent = nullptr);

    // The slot picked (from 1), or 0 when the page was closed without one.
    int Chosen() const { return FChosen; }

    // How a slot's button reads: "Slot 3", the time, chapter and section, the first words.
    static QString SlotText(int slot, const TSlotView &view);

private:
    void Pick(int slot);

    TMode FMode;
    QList<TSlotView> FSlots;
    QList<QToolButton *> FButtons;
    int FChosen = 0;
};
