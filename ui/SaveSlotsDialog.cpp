/*
 * Shows the save slots as a grid of picture buttons and lets the user pick one, for saving or for
 * loading according to the mode. The constructor builds a button from each slot view; a click goes
 * to Pick, which may ask before replacing a save, then records the slot number and accepts. The
 * dialog itself neither reads nor writes a save.
 */
#include "SaveSlotsDialog.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLocale>
#include <QMessageBox>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int Columns = 4;

QIcon SlotIcon(const TSlotView &view)
{
    QPixmap pixmap(TSaveFile::ThumbnailWidth, TSaveFile::ThumbnailHeight);
    // The dark background gives slots without a picture an icon of the same size as the others.
    pixmap.fill(QColor(40, 40, 40));
    if (view.Info && !view.Info->Thumbnail.isNull()) {
        QPainter painter(&pixmap);
        // The thumbnail is stretched to fill the whole pixmap, whatever its own size.
        painter.drawImage(pixmap.rect(), view.Info->Thumbnail);
    }
    return QIcon(pixmap);
}

} // namespace

TSaveSlotsDialog::TSaveSlotsDialog(TMode mode, const QList<TSlotView> &slots, QWidget *parent)
    : QDialog(parent)
    , FMode(mode)
    , FSlots(slots)
{
    setWindowTitle(mode == TMode::Save ? tr("Save") : tr("Load"));
    auto *grid = new QGridLayout;
    for (int i = 0; i < FSlots.size(); ++i) {
        const TSlotView &view = FSlots.at(i);
        auto *button = new QToolButton(this);
        button->setObjectName(QStringLiteral("slot%1").arg(i + 1));
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        button->setIconSize(
            QSize(TSaveFile::ThumbnailWidth * 3 / 4, TSaveFile::ThumbnailHeight * 3 / 4));
        button->setIcon(SlotIcon(view));
        button->setText(SlotText(i + 1, view));
        button->setMinimumWidth(TSaveFile::ThumbnailWidth * 3 / 4 + 24);
        // Loading needs a readable save, so empty and unreadable slots are disabled; for saving
        // every slot can be clicked.
        button->setEnabled(mode == TMode::Save || view.Info.has_value());
        connect(button, &QToolButton::clicked, this, [this, i] { Pick(i + 1); });
        // Slots are numbered from 1 but placed from 0: slot 6 has i = 5 and lands in row 1, column
        // 1, the second of each.
        grid->addWidget(button, i / Columns, i % Columns);
        FButtons.append(button);
    }
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(buttons);
}

QString TSaveSlotsDialog::SlotText(int slot, const TSlotView &view)
{
    QString text = tr("Slot %1").arg(slot);
    if (!view.Info) {
        return text + QLatin1Char('\n')
            + (view.Problem.isEmpty() ? tr("Empty") : tr("Unreadable: %1").arg(view.Problem));
    }
    const TSaveInfo &info = *view.Info;
    text += QLatin1Char('\n') + QLocale().toString(info.Time.toLocalTime(), QLocale::ShortFormat);
    QStringList place;
    // Empty parts are left out, so the separator appears only between a chapter and a section that
    // are both present.
    for (const QString &part : { info.Chapter, info.Section }) {
        if (!part.isEmpty()) {
            place.append(part);
        }
    }
    if (!place.isEmpty()) {
        text += QLatin1Char('\n') + place.join(QStringLiteral(" · "));
    }
    if (!info.Words.isEmpty()) {
        text += QLatin1Char('\n') + info.Words;
    }
    return text;
}

void TSaveSlotsDialog::Pick(int slot)
{
    // The list counts from 0, hence slot - 1. No is the default answer, so pressing Enter does not
    // replace a save.
    if (FMode == TMode::Save && FSlots.at(slot - 1).Info) {
        const auto answer = QMessageBox::question(this, windowTitle(),
            tr("Slot %1 holds a save. Replace it?").arg(slot), QMessageBox::Yes | QMessageBox::No,
            QMessageBox::No);
        if (answer != QMessageBox::Yes) {
            return;
        }
    }
    // Set before accept(), so the choice is in place when the dialog reports its result.
    FChosen = slot;
    accept();
}
