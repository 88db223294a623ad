// The "Edit variable" dialog of the Vars page: a name and an integer value, checked before
// the dialog closes, so that the variables are only ever given a valid pair.
#pragma once

#include <cstdint>
#include <functional>

#include <QDialog>

class QLineEdit;
class QPushButton;

class TForm_VarEdit : public QDialog
{
    Q_OBJECT

public:
    // Shows a message about the dialog's contents while the dialog stays open; the message
    // ends with a full stop as every error box of the program does.
    using TErrorBox
        = std::function<void(QWidget *parent, const QString &caption, const QString &message)>;

    explicit TForm_VarEdit(QWidget *owner = nullptr);

    // Asks for a new variable. name is emptied first; name and value are set only when the
    // result is QDialog::Accepted.
    static int NewVariable(QWidget *owner, QString &name, int32_t &value);
    // Asks for a new value of the variable name; value is set only when accepted.
    static int EditVariable(QWidget *owner, const QString &name, int32_t &value);

    // Where messages go from now on; an empty function restores the modal error box
    // captioned with the application's title.
    static void SetErrorBox(TErrorBox box);

    // A locked name belongs to an existing variable and cannot be changed.
    void SetEditMode(bool locked);

    // The value accepted by btnOkClick.
    int32_t Value() const { return FValue; }

    QLineEdit *edtName = nullptr;
    QLineEdit *edtValue = nullptr;
    QPushButton *btnOk = nullptr;
    QPushButton *btnCancel = nullptr;

public Q_SLOTS:
    // Accepts the dialog when the name is given and the value is an integer; otherwise
    // shows why and keeps the dialog open with its contents.
    void btnOkClick();

private:
    void ShowError(const QString &message);

    bool FNameLocked = false;
    int32_t FValue = 0;
};
