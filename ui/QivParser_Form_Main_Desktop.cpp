// The main window as a desktop program: the stories it opens, and the recent ones.
#include "KeptSettings.h"
#include "QivErrors.h"
#include "QivParser_Form_Main.h"

QString TForm_Main::RecentListPath()
{
    const QString folder = ConfigFolder();
    return folder.isEmpty() ? QString() : folder + QStringLiteral("recent.txt");
}

void TForm_Main::OpenStory(const QString &path)
{
    FPlayer->Log(QStringLiteral("Loading %1...").arg(path));
    try {
        FPlayer->OpenScript(path);
        FPlayer->Log(QStringLiteral("Script loaded."));
    } catch (const EQivError &e) {
        FPlayer->Log(QStringLiteral("Failed, %1: %2.").arg(e.KindName(), e.Message()));
    }
}
