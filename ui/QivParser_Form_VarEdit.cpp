/*
 * Runs a modal dialog that takes a variable's name and integer value. NewVariable and EditVariable
 * each build a dialog, choose whether the name is locked, wait in exec and copy the result out
 * only on acceptance. The OK button leads to btnOkClick, which parses the text and stores FValue
 * before accepting, so FValue counts only after that. Messages go through one function shared by
 * all these dialogs, which SetErrorBox can replace.
 */
#include "QivParser_Form_VarEdit.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

#include "FontUtils.h"
#include "QivErrors.h"
#include "TypeUtils.h"

namespace {

// The title that the story gave the program is the main window's title.
QString ApplicationTitle(const QWidget *owner)
{
    // window() climbs from the owner to its top-level window. Without an owner, or with an
    // untitled window, the application's name is used.
    const QString title = owner ? owner->window()->windowTitle() : QString();
    return title.isEmpty() ? QCoreApplication::applicationName() : title;
}

void DefaultErrorBox(QWidget *parent, const QString &caption, const QString &message)
{
    QMessageBox::critical(parent, caption, message);
}

TForm_VarEdit::TErrorBox &ErrorBox()
{
    // Created on first use and returned by reference, so SetErrorBox can assign to it.
    static TForm_VarEdit::TErrorBox box = DefaultErrorBox;
    return box;
}

} // namespace

TForm_VarEdit::TForm_VarEdit(QWidget *owner)
    : QDialog(owner)
{
    setWindowTitle(QStringLiteral("Edit variable"));
    QFont dialogFont(QStringLiteral("Tahoma"));
    dialogFont.setPixelSize(PointsToPixels(8));
    setFont(dialogFont);
    // The controls are placed by hand in a fixed window and no layout adjusts them, so a larger
    // font or longer label needs new numbers. The edits, for example, end at 72 + 161 = 233, ten
    // pixels short of the right edge.
    setFixedSize(243, 100);

    auto *nameLabel = new QLabel(QStringLiteral("Name:"), this);
    nameLabel->move(8, 11);
    auto *valueLabel = new QLabel(QStringLiteral("Value:"), this);
    valueLabel->move(8, 38);

    edtName = new QLineEdit(this);
    edtName->setObjectName(QStringLiteral("edtName"));
    edtName->setGeometry(72, 8, 161, 21);
    edtValue = new QLineEdit(this);
    edtValue->setObjectName(QStringLiteral("edtValue"));
    edtValue->setGeometry(72, 35, 161, 21);

    btnOk = new QPushButton(QStringLiteral("OK"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setGeometry(40, 62, 75, 25);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setGeometry(121, 62, 75, 25);

    setTabOrder(edtName, edtValue);
    setTabOrder(edtValue, btnOk);
    setTabOrder(btnOk, btnCancel);

    connect(btnOk, &QPushButton::clicked, this, &TForm_VarEdit::btnOkClick);
    // Esc rejects a dialog as Cancel does.
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

int TForm_VarEdit::NewVariable(QWidget *owner, QString &name, int32_t &value)
{
    name.clear();
    TForm_VarEdit dialog(owner);
    dialog.SetEditMode(false);
    const int result = dialog.exec();
    if (result == QDialog::Accepted) {
        name = dialog.edtName->text();
        // Taken from FValue and not from the edit, since btnOkClick has already parsed it.
        value = dialog.FValue;
    }
    return result;
}

int TForm_VarEdit::EditVariable(QWidget *owner, const QString &name, int32_t &value)
{
    TForm_VarEdit dialog(owner);
    dialog.edtName->setText(name);
    dialog.edtValue->setText(QString::number(value));
    // Locks the name, which is why it is not read back below.
    dialog.SetEditMode(true);
    const int result = dialog.exec();
    if (result == QDialog::Accepted) {
        value = dialog.FValue;
    }
    return result;
}

void TForm_VarEdit::SetErrorBox(TErrorBox box)
{
    ErrorBox() = box ? std::move(box) : TErrorBox(DefaultErrorBox);
}

void TForm_VarEdit::SetEditMode(bool locked)
{
    FNameLocked = locked;
    edtName->setEnabled(!locked);
    // Greyed like a button face, so a locked name does not look like a field to type in.
    QPalette palette = edtName->palette();
    // Taken from the application and not from the edit, whose own Base may already be grey;
    // unlocking thus restores the normal color.
    const QPalette standard = QApplication::palette(edtName);
    palette.setColor(QPalette::Base, standard.color(locked ? QPalette::Button : QPalette::Base));
    edtName->setPalette(palette);
}

void TForm_VarEdit::btnOkClick()
{
    if (!FNameLocked && edtName->text().isEmpty()) {
        ShowError(QStringLiteral("You must specify a variable name."));
        return;
    }
    int32_t value = 0;
    if (!TryStrToInt(edtValue->text(), value)) {
        ShowError(QStringLiteral("'%1' is not a valid integer value").arg(edtValue->text()));
        return;
    }
    // Stored only after both checks, so a refused attempt leaves FValue as it was.
    FValue = value;
    accept();
}

void TForm_VarEdit::ShowError(const QString &message)
{
    // The caption comes from the parent, because this dialog is a window itself and would give
    // "Edit variable".
    ErrorBox()(this, ApplicationTitle(parentWidget()), WithFullStop(message));
}
