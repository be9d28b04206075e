/*
 * Table-driven Qt test for ParseNumberText, which reads decimal or hex text into a 32-bit integer.
 * Qt Test calls conversion_data first to fill the table, then runs conversion once per row. Both
 * the returned flag and the output value are checked, on failure too.
 */
#include "presets/NumberText.h"

#include <QTest>

class TestNumberText : public QObject
{
    Q_OBJECT
private slots:
    void conversion_data();
    void conversion();
};

void TestNumberText::conversion_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("value"); // on failure: the value of the digits read

    QTest::newRow("0x5") << "0x5" << true << 5;
    QTest::newRow("$5") << "$5" << true << 5;
    QTest::newRow("+5") << "+5" << true << 5;
    QTest::newRow("005") << "005" << true << 5;
    QTest::newRow("blank 5") << " 5" << true << 5;
    QTest::newRow("blanks 30") << "   30" << true << 30;
    QTest::newRow("x1f") << "x1f" << true << 31;
    QTest::newRow("X1F") << "X1F" << true << 31;
    QTest::newRow("0XaB") << "0XaB" << true << 171;
    QTest::newRow("$3C8C") << "$3C8C" << true << 15500;
    QTest::newRow("-1") << "-1" << true << -1;
    QTest::newRow("0") << "0" << true << 0;
    QTest::newRow("-0") << "-0" << true << 0;
    QTest::newRow("max") << "2147483647" << true << 2147483647;
    // Written as a subtraction because 2147483648 does not fit in an int, so negating that literal
    // would not be an int expression.
    QTest::newRow("min") << "-2147483648" << true << int(-2147483647 - 1);
    // Hex fills all 32 bits and is read as two's complement, so eight F digits give -1.
    QTest::newRow("$FFFFFFFF") << "$FFFFFFFF" << true << -1;
    QTest::newRow("$80000000") << "$80000000" << true << int(-2147483647 - 1);
    // Nine digits pass here: the limit is on the value, not on the digit count.
    QTest::newRow("leading hex zeros") << "$000000001" << true << 1;

    QTest::newRow("5a") << "5a" << false << 5;
    QTest::newRow("lone -") << "-" << false << 0;
    QTest::newRow("lone +") << "+" << false << 0;
    QTest::newRow("lone $") << "$" << false << 0;
    QTest::newRow("lone 0x") << "0x" << false << 0;
    QTest::newRow("empty") << "" << false << 0;
    QTest::newRow("blanks only") << "   " << false << 0;
    QTest::newRow("-0x5") << "-0x5" << false << 0;
    QTest::newRow("+$5") << "+$5" << false << 0;
    QTest::newRow("00x5") << "00x5" << false << 0;
    // The digit that would overflow is dropped, leaving the 214748364 read before the final 8.
    QTest::newRow("2147483648") << "2147483648" << false << 214748364;
    QTest::newRow("-2147483649") << "-2147483649" << false << -214748364;
    QTest::newRow("$100000000") << "$100000000" << false << 0x10000000;
    QTest::newRow("trailing blank") << "15500 " << false << 15500;
    QTest::newRow("15500Hz") << "15500Hz" << false << 15500;
    QTest::newRow("-12x") << "-12x" << false << -12;
    QTest::newRow("$1G") << "$1G" << false << 1;
    QTest::newRow("tab is no blank") << "\t5" << false << 0;
    QTest::newRow("blank after sign") << "- 5" << false << 0;
    QTest::newRow("arabic-indic digit") << QString(QChar(0x0665)) << false << 0;
    QTest::newRow("fullwidth digit") << QString(QChar(0xFF15)) << false << 0;
    // The explicit length 2 keeps the NUL in the string; without it the text would end after the
    // 7.
    QTest::newRow("NUL after digits") << QString::fromLatin1("7\0", 2) << false << 7;
}

void TestNumberText::conversion()
{
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(int, value);
    // No row expects 12345, so a parse that leaves v unwritten fails the second compare.
    int32_t v = 12345;
    QCOMPARE(ParseNumberText(text, v), ok);
    QCOMPARE(v, value);
}

int RunNumberTextTests(int argc, char** argv)
{
    TestNumberText t;
    return QTest::qExec(&t, argc, argv);
}

#include "test_numbertext.moc"
