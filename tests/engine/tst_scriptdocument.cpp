#include <QTest>

class Ttst_scriptdocument : public QObject
{
    Q_OBJECT
};

QTEST_GUILESS_MAIN(Ttst_scriptdocument)
#include "tst_scriptdocument.moc"
