#include <QTest>

class Ttst_commandsyntax : public QObject
{
    Q_OBJECT
};

QTEST_GUILESS_MAIN(Ttst_commandsyntax)
#include "tst_commandsyntax.moc"
