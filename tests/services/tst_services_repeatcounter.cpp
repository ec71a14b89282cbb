/*
 * Checks how RepeatCounter reports repeated texts. note returns true only the first time a text is
 * seen and counts later occurrences. takeSummaries turns each count into a "(repeated N times)"
 * line and restarts the counts while keeping the texts known. forget returns a text's pending
 * summary and drops the text, so it is news again.
 */
#include "services/repeatcounter.h"

#include <QTest>

using nimbal::services::RepeatCounter;

class TestRepeatCounter : public QObject
{
    Q_OBJECT

private slots:
    void firstOccurrenceIsLoggedRepeatsAreCounted()
    {
        RepeatCounter counter;
        QVERIFY(counter.note(QStringLiteral("Table A unreadable")));
        QVERIFY(!counter.note(QStringLiteral("Table A unreadable")));
        QVERIFY(!counter.note(QStringLiteral("Table A unreadable")));
        QVERIFY(counter.note(QStringLiteral("Table B unreadable")));
        // A has two repeats after its first note; B was seen once and has none.
        QCOMPARE(counter.repeats(QStringLiteral("Table A unreadable")), 2);
        QCOMPARE(counter.repeats(QStringLiteral("Table B unreadable")), 0);
    }

    void summariesNameEachRepeatedTextOnceAndRestartTheCount()
    {
        RepeatCounter counter;
        (void)counter.note(QStringLiteral("B"));
        (void)counter.note(QStringLiteral("A"));
        (void)counter.note(QStringLiteral("A"));
        (void)counter.note(QStringLiteral("B"));
        (void)counter.note(QStringLiteral("B"));
        // After B, A, A, B, B, B has two repeats and A one, and the singular "time" is used for
        // one.
        QCOMPARE(counter.takeSummaries(),
                 QStringList({QStringLiteral("B (repeated 2 times)"), QStringLiteral("A (repeated 1 time)")}));
        QVERIFY(counter.takeSummaries().isEmpty());
        // Still known: a further occurrence is a repeat, not news.
        QVERIFY(!counter.note(QStringLiteral("A")));
        QCOMPARE(counter.takeSummaries(), QStringList({QStringLiteral("A (repeated 1 time)")}));
    }

    void aForgottenTextIsNewsAgain()
    {
        RepeatCounter counter;
        (void)counter.note(QStringLiteral("Contact lost"));
        (void)counter.note(QStringLiteral("Contact lost"));
        QCOMPARE(counter.forget(QStringLiteral("Contact lost")), QStringLiteral("Contact lost (repeated 1 time)"));
        // A second forget finds nothing pending and returns an empty string.
        QCOMPARE(counter.forget(QStringLiteral("Contact lost")), QString());
        QVERIFY(counter.note(QStringLiteral("Contact lost")));
    }
};

QTEST_GUILESS_MAIN(TestRepeatCounter)
#include "tst_services_repeatcounter.moc"
