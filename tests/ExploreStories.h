// Stories that make the explorer work hard, written the same way for the tests and the
// benchmarks that measure it.
#pragma once

#include <QByteArray>
#include <QString>

// Menus in a row, each item setting the menu's variable to its number: every choice is a new
// state, ten times as many at each menu of ten.
inline QByteArray MenuStory(int menus, int items)
{
    QByteArray story;
    for (int m = 0; m < menus; ++m) {
        for (int i = 1; i <= items; ++i) {
            story += QStringLiteral("@item Choice %1, m%2c%1\n").arg(i).arg(m).toUtf8();
        }
        story += "@menu\n";
        for (int i = 1; i <= items; ++i) {
            story += QStringLiteral("#m%2c%1\n@set v%2, %1\n@goto m%2end\n").arg(i).arg(m).toUtf8();
        }
        story += QStringLiteral("#m%1end\n").arg(m).toUtf8();
    }
    return story + "The end.\n@exit\n";
}

// Each choice one call deeper: the states are a chain, each with a longer call stack.
inline const QByteArray DeeperCalls
    = "#deep\nDeeper.\n@item Down, down\n@item Down again, again\n"
      "@menu\n#down\n#again\n@inc depth\n@call deep\n@return\n@exit\n";
