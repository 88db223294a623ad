#include <QTest>

class Ttst_program : public QObject
{
    Q_OBJECT
};

QTEST_GUILESS_MAIN(Ttst_program)
#include "tst_program.moc"
