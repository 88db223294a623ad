// The "Dependencies" dialog: the labels and resource files that the loaded script defines,
// needs, misses or defines twice, one report type at a time. The commands are read once, as
// the script check reads them; it opens on the first report that has something missing.
#pragma once

#include <optional>

#include <QDialog>
#include <QStringList>

#include "ScriptScans.h"

class QComboBox;
class QListView;
class QPushButton;
class QStringListModel;
class TQivParser;

class TForm_Dep : public QDialog
{
    Q_OBJECT

public:
    explicit TForm_Dep(const TQivParser &document, QWidget *owner = nullptr);

    // Shows the report on document modally, over owner, until the user closes it.
    static void Execute(QWidget *owner, const TQivParser &document);

    QComboBox *cbListType = nullptr;
    // A model-based list: a report of a million entries still opens and scrolls at once.
    QListView *lbList = nullptr;
    QPushButton *btnClose = nullptr;

public Q_SLOTS:
    // Rebuilds the list for the report type chosen in cbListType.
    void cbListTypeClick();
    void btnCloseClick();

private:
    QStringList Report(int index);

    const TQivParser *FDocument = nullptr; // not owned
    QStringListModel *FModel = nullptr;
    // What the commands name, read the first time a report needs it.
    std::optional<QStringList> FJumpTargets;
    std::optional<QList<TNamedFile>> FNamedFiles;
};
