/*
 * Shows the story's current chapter and section, each as a bold heading above a text label. The
 * constructor does all the work: it builds the labels, fills them from the player's scene and
 * connects them to the player's signals, which then update them directly.
 */
#include "InfoPage.h"

#include <QLabel>
#include <QVBoxLayout>

#include "StoryPlayer.h"

namespace {

QLabel *Heading(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

// Two lines of text at most; a longer one wraps and is cut rather than growing the page.
QLabel *Value(QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setWordWrap(true);
    label->setFixedHeight(31);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Text from the story is shown as written; a tag in it is not taken for formatting.
    label->setTextFormat(Qt::PlainText);
    return label;
}

} // namespace

TInfoPage::TInfoPage(TStoryPlayer *player, QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 3, 2, 3);
    layout->setSpacing(3);
    layout->addWidget(Heading(QStringLiteral("Current chapter:"), this));
    lblCurrentChapter = Value(this);
    lblCurrentChapter->setObjectName(QStringLiteral("lblCurrentChapter"));
    layout->addWidget(lblCurrentChapter);
    layout->addSpacing(8);
    layout->addWidget(Heading(QStringLiteral("Current section:"), this));
    lblCurrentSection = Value(this);
    lblCurrentSection->setObjectName(QStringLiteral("lblCurrentSection"));
    layout->addWidget(lblCurrentSection);
    layout->addStretch(1);
    // The signals report only later changes, so a page made in mid-story needs the present texts
    // read once here.
    lblCurrentChapter->setText(player->Runtime().Scene().ChapterText());
    lblCurrentSection->setText(player->Runtime().Scene().SectionText());
    connect(player, &TStoryPlayer::ChapterChanged, lblCurrentChapter, &QLabel::setText);
    connect(player, &TStoryPlayer::SectionChanged, lblCurrentSection, &QLabel::setText);
}
