/*
 * Lists the story's variables as name=value rows and lets the user add, edit and delete them.
 * Changes reported by the player reach the list through a short timer, or at the next show if the
 * page is hidden; the page's own changes rebuild it at once. Since the rows can lag behind the
 * store, edit and delete compare the selected row with the store before they touch anything.
 */
#include "VarsPage.h"

#include <QHBoxLayout>
#include <QListView>
#include <QMouseEvent>
#include <QStringListModel>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "QivParser_Form_VarEdit.h"
#include "StoryPlayer.h"

namespace {

QToolButton *Button(const QString &caption, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setText(caption);
    button->setAutoRaise(true);
    button->setFixedSize(48, 24);
    return button;
}

} // namespace

TVarsPage::TVarsPage(TStoryPlayer *player, QWidget *parent)
    : QWidget(parent)
    , FPlayer(player)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *pnlVars = new QWidget(this);
    pnlVars->setObjectName(QStringLiteral("pnlVars"));
    pnlVars->setFixedHeight(24);
    auto *bar = new QHBoxLayout(pnlVars);
    bar->setContentsMargins(0, 0, 0, 0);
    bar->setSpacing(0);
    sbVarAdd = Button(QStringLiteral("add"), pnlVars);
    sbVarEdit = Button(QStringLiteral("edit"), pnlVars);
    sbVarDel = Button(QStringLiteral("del"), pnlVars);
    bar->addWidget(sbVarAdd);
    bar->addWidget(sbVarEdit);
    bar->addWidget(sbVarDel);
    bar->addStretch(1);
    layout->addWidget(pnlVars);
    lbVars = new QListView(this);
    lbVars->setObjectName(QStringLiteral("lbVars"));
    FModel = new QStringListModel(this);
    lbVars->setModel(FModel);
    lbVars->setUniformItemSizes(true);
    lbVars->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lbVars->setSelectionMode(QAbstractItemView::SingleSelection);
    // Mouse events of an item view arrive at its viewport, so the filter has to sit there and not
    // on the list itself.
    lbVars->viewport()->installEventFilter(this);
    layout->addWidget(lbVars, 1);

    FRefresh = new QTimer(this);
    FRefresh->setSingleShot(true);
    FRefresh->setInterval(RefreshMs);
    connect(FRefresh, &QTimer::timeout, this, &TVarsPage::RefreshVarsList);
    connect(sbVarAdd, &QToolButton::clicked, this, &TVarsPage::sbVarAddClick);
    connect(sbVarEdit, &QToolButton::clicked, this, &TVarsPage::sbVarEditClick);
    connect(sbVarDel, &QToolButton::clicked, this, &TVarsPage::sbVarDelClick);
    connect(player, &TStoryPlayer::VariablesChanged, this, &TVarsPage::VarsChanged);
    RefreshVarsList();
}

QStringList TVarsPage::Rows() const
{
    return FModel->stringList();
}

// A running timer is not started again: a steady stream of changes still gets its rebuild when the
// interval ends, and a burst costs one rebuild instead of one for each change. A hidden page only
// notes that it is out of date.
void TVarsPage::VarsChanged()
{
    if (!isVisible()) {
        FStale = true;
    } else if (!FRefresh->isActive()) {
        FRefresh->start();
    }
}

void TVarsPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (FStale) {
        RefreshVarsList();
    }
}

// Rebuilt whole, so a row's index is always its variable's index in the store.
void TVarsPage::RefreshVarsList()
{
    FStale = false;
    // This rebuild already covers whatever the waiting timer was started for.
    FRefresh->stop();
    if (!FPlayer) {
        return;
    }
    const TQivVariables &vars = FPlayer->Runtime().Variables();
    QStringList rows;
    rows.reserve(vars.Count());
    for (int i = 0; i < vars.Count(); ++i) {
        rows.append(vars.GetName(i) + QLatin1Char('=') + QString::number(vars.GetValue(i)));
    }
    // Setting the list resets the model, which also clears the selection.
    FModel->setStringList(rows);
}

int TVarsPage::SelectedRow() const
{
    const QModelIndexList selected = lbVars->selectionModel()->selectedRows();
    // With nothing selected the result is -1, which edit and delete turn away before they use it
    // as an index.
    return selected.isEmpty() ? -1 : selected.first().row();
}

void TVarsPage::sbVarAddClick()
{
    QString name;
    int32_t value = 0;
    if (TForm_VarEdit::NewVariable(window(), name, value) == QDialog::Accepted) {
        FPlayer->Guarded([&] { FPlayer->Runtime().Variables().SetVar(name, value); });
        RefreshVarsList();
    }
}

void TVarsPage::sbVarEditClick()
{
    const int row = SelectedRow();
    // The store may have shrunk since the rows were built, so a row on screen can lie past its
    // end.
    if (row < 0 || row >= FPlayer->Runtime().Variables().Count()) {
        return;
    }
    const QString name = FPlayer->Runtime().Variables().GetName(row);
    // The list may be a frame behind the store: only the variable shown is edited.
    if (!Rows().value(row).startsWith(name + QLatin1Char('='))) {
        RefreshVarsList();
        return;
    }
    int32_t value = FPlayer->Runtime().Variables().GetValue(row);
    // The variables may have changed by the time the dialog closes, so the value is written only
    // if the index still exists and still holds the same name.
    if (TForm_VarEdit::EditVariable(window(), name, value) == QDialog::Accepted
        && row < FPlayer->Runtime().Variables().Count()
        && FPlayer->Runtime().Variables().GetName(row) == name) {
        FPlayer->Guarded([&] { FPlayer->Runtime().Variables().SetValue(row, value); });
        RefreshVarsList();
    }
}

void TVarsPage::sbVarDelClick()
{
    const int row = SelectedRow();
    if (row < 0 || row >= FPlayer->Runtime().Variables().Count()) {
        return;
    }
    // The equals sign makes the whole name count: for a variable gold, the row goldmine=5 does not
    // match. On a mismatch the list is rebuilt and nothing is deleted, so the user picks again
    // from current rows.
    if (!Rows().value(row).startsWith(
            FPlayer->Runtime().Variables().GetName(row) + QLatin1Char('='))) {
        RefreshVarsList();
        return;
    }
    FPlayer->Guarded([&] { FPlayer->Runtime().Variables().Delete(row); });
    RefreshVarsList();
}

// A double click on a row edits it; below the last row it does nothing.
bool TVarsPage::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == lbVars->viewport() && event->type() == QEvent::MouseButtonDblClick) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        const QModelIndex index = lbVars->indexAt(mouse->position().toPoint());
        if (index.isValid()) {
            // The edit works on the selected row, so the row under the mouse is selected first.
            lbVars->setCurrentIndex(index);
            sbVarEditClick();
        }
        // The double click ends here, on a row or below the last one, and the view does not handle
        // it as well.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
