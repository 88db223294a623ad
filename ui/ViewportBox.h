// The widgets through which the story is seen and driven: the viewport that shows the
// player's frame and forwards the pointer to it in virtual-screen coordinates, and the
// console's command entry.
#pragma once

#include <functional>

#include <QLineEdit>
#include <QPointer>
#include <QStringList>
#include <QWidget>

class TStoryPlayer;

class TViewportBox : public QWidget
{
    Q_OBJECT

public:
    explicit TViewportBox(TStoryPlayer *player, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

public:
    // Where the story's picture lies in the box: the largest rectangle of the virtual
    // screen's shape, centred; the rest is black.
    QRect PictureRect() const { return FPicture; }

    // The wheel turned up over the story: the text history opens.
    std::function<void()> OnWheelUp;

private:
    void FrameChanged(bool now, const QRect &area);
    void PlacePicture();
    QPoint ToVirtual(const QMouseEvent *event) const;

    QPointer<TStoryPlayer> FPlayer;
    QRect FPicture;
};

// The console's command entry. It keeps every key typed into it, Enter included, so none
// also reaches the story; Up and Down walk back and forth through the lines entered before.
class TCommandEdit : public QLineEdit
{
    Q_OBJECT

public:
    using QLineEdit::QLineEdit;

    std::function<void()> OnEnter;

    const QStringList &History() const { return FHistory; }

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void Remember(const QString &line);
    void ShowHistory(qsizetype index);

    QStringList FHistory;
    // The entry shown: an index into FHistory, or its size for the line being written.
    qsizetype FHistoryIndex = 0;
    // What was being written before Up took the entry back into the history.
    QString FDraft;
};
