#include <QTest>

class Ttst_typeutils : public QObject
{
    Q_OBJECT
};

QTEST_GUILESS_MAIN(Ttst_typeutils)
#include "tst_typeutils.moc"
