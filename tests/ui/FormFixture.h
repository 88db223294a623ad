// The real host window for tests: a temporary story folder (with images/), the user's
// data folder inside it, a clock the test advances, and failures collected instead of
// shown in a box.
#pragma once

#include <memory>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "QivParser_Form_Main.h"
#include "ViewportBox.h"

struct TFormFixture
{
    std::unique_ptr<QTemporaryDir> FDir;
    std::unique_ptr<TManualClock> FClock;
    std::unique_ptr<TForm_Main> FForm;
    QStringList FErrors;

    // A new story folder and data folder; the form is made by MakeForm.
    void Prepare()
    {
        FDir = std::make_unique<QTemporaryDir>();
        QDir().mkpath(FDir->filePath(QStringLiteral("images")));
        qputenv("XDG_DATA_HOME", FDir->filePath(QStringLiteral("data")).toUtf8());
        FClock = std::make_unique<TManualClock>();
        FClock->Set(1000);
    }

    // shown: a visible window whose viewport is the virtual screen's size, so frames are
    // composed and their pixels map one to one.
    void MakeForm(bool shown)
    {
        FForm.reset();
        TAppOptions options;
        options.SettingsPath = FDir->filePath(QStringLiteral("none.ini"));
        FForm = std::make_unique<TForm_Main>(options, FClock.get());
        FErrors.clear();
        FForm->SetErrorBox(
            [this](const QString &, const QString &message) { FErrors.append(message); });
        if (shown) {
            FForm->pbViewport->setFixedSize(VirtualWidth, VirtualHeight);
            FForm->show();
            QVERIFY(QTest::qWaitForWindowExposed(FForm.get()));
        }
        // Frame updates measure from now, so nothing types itself out at once.
        FForm->UpdateFrame();
    }

    QString ImagePath(const QString &name) const
    {
        return FDir->filePath(QStringLiteral("images/") + name);
    }

    // Writes the script into the story folder and opens it.
    void OpenStory(const QString &text)
    {
        QFile file(FDir->filePath(QStringLiteral("story.qiv")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(text.toUtf8());
        file.close();
        FForm->OpenScript(file.fileName());
    }

    QColor Pixel(int x, int y) const { return QColor(FForm->FBackBuffer.pixel(x, y)); }

    QString Log() const { return FForm->ConsoleText(); }
};
