#include <QtTest>
class TestStub : public QObject
{
    Q_OBJECT
private slots:
    void stub() {}
};
QTEST_GUILESS_MAIN(TestStub)
#include "test_joblist.moc"
