/*
 * Builds a modal dialog in which a combo box picks a report and a list shows its lines. The
 * constructor lays out the widgets, has FirstUsefulReport choose the starting index through
 * Report(), and fills the list; after that, each choice the user makes runs cbListTypeClick(),
 * which replaces the model's strings. The script's lines are fetched for each report, but what its
 * commands name is cached for the dialog's life, so the document must outlive the dialog and stay
 * unchanged while it is open.
 */
#include "QivParser_Form_Dep.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QScreen>
#include <QStringListModel>
#include <QStyledItemDelegate>

#include "FontUtils.h"
#include "QivEngine.h"
#include "ScriptCheck.h"
#include "ScriptScans.h"

namespace {

constexpr int RowHeight = 13;

// Rows as dense as the other lists of the debugger, whatever the style would make them.
class TRowDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        return { QStyledItemDelegate::sizeHint(option, index).width(), RowHeight };
    }
};

} // namespace

TForm_Dep::TForm_Dep(const TQivParser &document, QWidget *owner)
    : QDialog(owner)
    , FDocument(&document)
{
    setWindowTitle(QStringLiteral("Dependencies"));
    QFont dialogFont(QStringLiteral("Tahoma"));
    dialogFont.setPixelSize(PointsToPixels(8));
    setFont(dialogFont);

    auto *label = new QLabel(QStringLiteral("Show"), this);
    cbListType = new QComboBox(this);
    cbListType->setObjectName(QStringLiteral("cbListType"));
    cbListType->setEditable(false);
    cbListType->addItems(DepReportNames);
    cbListType->setFixedHeight(21);
    // The longest report name must not hold the dialog wider than it opens.
    cbListType->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    cbListType->setMinimumContentsLength(8);

    FModel = new QStringListModel(this);
    lbList = new QListView(this);
    lbList->setObjectName(QStringLiteral("lbList"));
    lbList->setModel(FModel);
    // A view does not take ownership of its delegate; the list as parent deletes it.
    lbList->setItemDelegate(new TRowDelegate(lbList));
    lbList->setUniformItemSizes(true);
    lbList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lbList->setSelectionMode(QAbstractItemView::SingleSelection);

    btnClose = new QPushButton(QStringLiteral("Close"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnClose->setFixedSize(81, 25);

    auto *layout = new QGridLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setHorizontalSpacing(0);
    layout->setVerticalSpacing(6);
    layout->setColumnMinimumWidth(0, 48);
    layout->addWidget(label, 0, 0);
    layout->addWidget(cbListType, 0, 1);
    layout->addWidget(lbList, 1, 0, 1, 2);
    layout->addWidget(btnClose, 2, 0, 1, 2, Qt::AlignRight);
    layout->setRowStretch(1, 1);
    layout->setColumnStretch(1, 1);

    connect(cbListType, &QComboBox::activated, this, &TForm_Dep::cbListTypeClick);
    connect(btnClose, &QPushButton::clicked, this, &TForm_Dep::btnCloseClick);

    // Setting the index from code does not emit activated, which only the user's choice does, so
    // the list has to be filled by the call below.
    cbListType->setCurrentIndex(FirstUsefulReport([this](int index) { return Report(index); }));
    cbListTypeClick();

    resize(233, 255);
    const QScreen *screen = owner ? owner->screen() : QGuiApplication::primaryScreen();
    if (screen) {
        move(screen->availableGeometry().topLeft());
    }
}

void TForm_Dep::Execute(QWidget *owner, const TQivParser &document)
{
    // exec() blocks until the dialog closes, so the dialog can live on the stack and borrow
    // document by reference.
    TForm_Dep dialog(document, owner);
    dialog.exec();
}

QStringList TForm_Dep::Report(int index)
{
    // One reading of the commands gives the labels and the files.
    auto read = [this] {
        // FNamedFiles marks both caches as filled, as it is assigned last. NamedFiles fills the
        // targets through the pointer, so they must exist first; if it throws, the next call
        // starts again with an empty list.
        if (!FNamedFiles) {
            FJumpTargets.emplace();
            FNamedFiles = NamedFiles(*FDocument, &*FJumpTargets);
        }
    };
    // The labels and files are passed as callbacks, so a report that calls neither costs no
    // reading of the commands.
    return DependencyReport(
        index, FDocument->Lines(), ResourceFoldersOf(*FDocument),
        [&] {
            read();
            return *FJumpTargets;
        },
        [&] {
            read();
            return *FNamedFiles;
        });
}

void TForm_Dep::cbListTypeClick()
{
    FModel->setStringList(Report(cbListType->currentIndex()));
}

void TForm_Dep::btnCloseClick()
{
    reject();
}
