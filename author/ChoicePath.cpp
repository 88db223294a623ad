// A path of choices written and read back: the explorer reports it, --path reads it.
#include "QivErrors.h"
#include "StoryExplorer.h"

// A 0 in the path divides runs and is not a choice: 2, 1, 0, 3 is written "2,1 / 3". A run without
// choices is written "none", so an empty path gives "none".
QString FormatChoicePath(const TChoicePath &path)
{
    QStringList runs;
    QStringList choices;
    auto close = [&] {
        runs.append(choices.isEmpty() ? QStringLiteral("none") : choices.join(QLatin1Char(',')));
        choices.clear();
    };
    for (const int choice : path) {
        if (choice == 0) {
            close();
        } else {
            choices.append(QString::number(choice));
        }
    }
    close();
    return runs.join(QStringLiteral(" / "));
}

// Reverses FormatChoicePath: "none / 3" gives 0, 3. Empty runs are read like "none", so empty text
// gives an empty path.
TChoicePath ParseChoicePath(const QString &text)
{
    TChoicePath path;
    const QStringList runs = text.split(QLatin1Char('/'));
    for (qsizetype r = 0; r < runs.size(); ++r) {
        if (r > 0) {
            path.append(0);
        }
        const QString run = runs.at(r).trimmed();
        if (run.isEmpty() || run == QLatin1String("none")) {
            continue;
        }
        for (const QString &part : run.split(QLatin1Char(','))) {
            bool ok = false;
            const int choice = part.trimmed().toInt(&ok);
            // A choice of 0 must be refused, since it would be taken for the divider between runs.
            if (!ok || choice < 1) {
                throw EQivError(QStringLiteral("Not a path of choices: \"%1\" (write the "
                                               "choices counted from 1, as in 2,1,3).")
                                    .arg(text));
            }
            path.append(choice);
        }
    }
    return path;
}
