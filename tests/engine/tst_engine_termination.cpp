// SIGTERM and SIGINT reach the headless runner as a Qt signal on its event loop, so that it ends
// through its normal close; one notifier at a time owns them, and the old handlers come back.
#include "engine/terminationnotifier.h"

#include <QSignalSpy>
#include <QTest>

#include <csignal>

using nimbal::engine::TerminationNotifier;

namespace {

volatile std::sig_atomic_t g_caughtByOldHandler = 0;

extern "C" void oldHandler(int signalNumber)
{
    g_caughtByOldHandler = signalNumber;
}

} // namespace

class TestEngineTermination : public QObject
{
    Q_OBJECT

private slots:
    void signalArrivesOnTheEventLoop_data();
    void signalArrivesOnTheEventLoop();
    void aSecondNotifierLeavesTheFirstWorking();
    void previousHandlerComesBack();
};

void TestEngineTermination::signalArrivesOnTheEventLoop_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
}

void TestEngineTermination::signalArrivesOnTheEventLoop()
{
    QFETCH(int, signalNumber);
    TerminationNotifier notifier;
    QVERIFY(notifier.isValid());
    QSignalSpy spy(&notifier, &TerminationNotifier::terminationRequested);
    QCOMPARE(std::raise(signalNumber), 0);
    QCOMPARE(spy.size(), 0); // not inside the handler: only once the event loop runs
    QVERIFY(spy.wait(5000));
    QCOMPARE(spy.size(), 1);
    QCOMPARE(spy.first().first().toInt(), signalNumber);
}

void TestEngineTermination::aSecondNotifierLeavesTheFirstWorking()
{
    TerminationNotifier first;
    QVERIFY(first.isValid());
    {
        TerminationNotifier second;
        QVERIFY(!second.isValid());
    }
    QSignalSpy spy(&first, &TerminationNotifier::terminationRequested);
    QCOMPARE(std::raise(SIGTERM), 0);
    QVERIFY(spy.wait(5000));
    QCOMPARE(spy.first().first().toInt(), int(SIGTERM));
}

void TestEngineTermination::previousHandlerComesBack()
{
    struct sigaction old = {};
    old.sa_handler = oldHandler;
    sigemptyset(&old.sa_mask);
    struct sigaction saved = {};
    QCOMPARE(::sigaction(SIGTERM, &old, &saved), 0);
    {
        TerminationNotifier notifier;
        QVERIFY(notifier.isValid());
    }
    g_caughtByOldHandler = 0;
    QCOMPARE(std::raise(SIGTERM), 0);
    QCOMPARE(int(g_caughtByOldHandler), int(SIGTERM));
    QCOMPARE(::sigaction(SIGTERM, &saved, nullptr), 0);
}

QTEST_GUILESS_MAIN(TestEngineTermination)
#include "tst_engine_termination.moc"
