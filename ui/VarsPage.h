// The "Vars" tool page: the variables as "name=value" in the store's order, with add, edit
// and del. A loop that changes variables on every line refreshes the list at most once a
// frame, and not at all while the page is hidden.
#pragma once

#include <QPointer>
#include <QWidget>

class QListView;
class QStringListModel;
class QTimer;
class QToolButton;
class TStoryPlayer;

class TVarsPage : public QWidget
{
    Q_OBJECT

public:
    // How long a change may wait before the list shows it: one frame.
    static constexpr int RefreshMs = 16;

    explicit TVarsPage(TStoryPlayer *player, QWidget *parent = nullptr);

    QStringList Rows() const;
    void RefreshVarsList();

    QListView *lbVars = nullptr;
    QToolButton *sbVarAdd = nullptr;
    QToolButton *sbVarEdit = nullptr;
    QToolButton *sbVarDel = nullptr;

    void sbVarAddClick();
    void sbVarEditClick();
    void sbVarDelClick();

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void VarsChanged();
    int SelectedRow() const;

    QPointer<TStoryPlayer> FPlayer;
    QStringListModel *FModel = nullptr;
    QTimer *FRefresh = nullptr;
    bool FStale = false;
};
