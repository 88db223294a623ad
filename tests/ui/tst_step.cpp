#include <QTest>

class Ttst_step : public QObject
{
    Q_OBJECT
};

QTEST_GUILESS_MAIN(Ttst_step)
#include "tst_step.moc"
