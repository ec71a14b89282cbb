// The comms window's rules as pure functions: calculated fields, dialling, the visibility and
// enabling table, the status box contents and the rules for a sensor without a live record.

#include "comms/commsviewrules.h"
#include "rulerows.h"

#include <QTest>

using namespace nimbal;
using namespace nimbal::comms;

namespace {

QSet<QString> shownAndEnabled(const ControlStates &c)
{
    QSet<QString> s;
    // The lambda writes into s by reference, so each add() call adds its tag only when its flag is
    // true; tags start with "v:" for a visible control and "e:" for an enabled one.
    auto add = [&s](bool on, const char *name) {
        if (on)
            s.insert(QLatin1String(name));
    };
    add(c.stateBoxesVisible, "v:boxes");
    add(c.resultsVisible, "v:results");
    add(c.errorsVisible, "v:errors");
    add(c.statusVisible, "v:status");
    add(c.programVisible, "v:program");
    add(c.runNumVisible, "v:runnum");
    add(c.connectEnabled, "e:connect");
    add(c.configEnabled, "e:config");
    add(c.startEnabled, "e:start");
    add(c.stopEnabled, "e:stop");
    add(c.uploadEnabled, "e:upload");
    add(c.notesEnabled, "e:notes");
    add(c.removeEnabled, "e:remove");
    add(c.eraseEnabled, "e:erase");
    add(c.offlineStartEnabled, "e:offline");
    add(c.viewEnabled, "e:view");
    add(c.moreEnabled, "e:more");
    add(c.allButtonsEnabled, "e:all");
    add(c.ipEditsEnabled, "e:ip");
    return s;
}

} // namespace

class TestCommsRules : public QObject
{
    Q_OBJECT

private slots:
    // controlTable fetches connected, sampling, uploading, dialling, control4, control5, fdps,
    // runNum and expected by these exact names and types, so the columns that test::addRuleColumns
    // creates must match them.
    void controlTable_data()
    {
        test::addRuleColumns();
        test::addRuleRows();
    }
    void controlTable()
    {
        QFETCH(bool, connected);
        QFETCH(bool, sampling);
        QFETCH(bool, uploading);
        QFETCH(bool, dialling);
        QFETCH(bool, control4);
        QFETCH(bool, control5);
        QFETCH(bool, fdps);
        QFETCH(int, runNum);
        QFETCH(QString, expected);

        LiveRecordState r;
        r.connected = connected;
        r.sampling = sampling;
        r.uploading = uploading;
        r.dialling = dialling;
        r.control4 = control4;
        r.control5 = control5;
        r.fdps = fdps;
        r.runNum = runNum;
        // Only the eight fetched fields are set; every other LiveRecordState field keeps its
        // default, so moreView and channelOn play no part in these rows.
        const ControlStates c = liveRecordControls(r);
        const QSet<QString> got = shownAndEnabled(c);
        // The row's expected string is turned by test::expectedSet into the same kind of tag set
        // that shownAndEnabled builds, so the two sets compare directly.
        const QSet<QString> want = test::expectedSet(expected);
        // QSet has no fixed order, so the extra and missing tags are sorted to give a stable
        // message; for example, got {v:boxes, e:start} against want {v:boxes, e:stop} fails with
        // "unexpected: e:start; missing: e:stop".
        if (got != want) {
            QStringList extra = (got - want).values(), missing = (want - got).values();
            extra.sort();
            missing.sort();
            QFAIL(qPrintable(QStringLiteral("unexpected: %1; missing: %2")
                                 .arg(extra.join(QLatin1Char(' ')), missing.join(QLatin1Char(' ')))));
        }
        // In every row the run number picture depends on control4 alone, with ### left in place
        // for the number.
        QCOMPARE(c.runNumPicture,
                 control4 ? QStringLiteral("Sample ### underway") : QStringLiteral("Sample ### is next"));
        // The live record path must leave messageCleared false, while noLiveRecord expects it to
        // be true.
        QCOMPARE(c.messageCleared, false);
        // channelVisible holds a value exactly when sampling is set, whatever the other flags are.
        QCOMPARE(c.channelVisible.has_value(), sampling);
    }

    void statusBox_data()
    {
        QTest::addColumn<bool>("control4");
        QTest::addColumn<bool>("control5");
        QTest::addColumn<bool>("moreView");
        QTest::addColumn<bool>("fdps");
        QTest::addColumn<int>("labels");
        QTest::addColumn<bool>("valuesVisible");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<bool>("moreAfter");
        // The StatusLabels values are cast to int to fill the int "labels" column, and statusBox
        // compares them the same way.
        const int house = int(StatusLabels::HouseParams), low = int(StatusLabels::Params1to4),
                  high = int(StatusLabels::Params5to8);
        const QString status = QStringLiteral("Status Readings at "), offline = QStringLiteral("Offline Readings at ");
        // In these rows the caption changes to "Offline Readings at " only when control4 and
        // control5 are both set. Offline rows take low or high labels from moreView and show
        // values only with fdps. Every other row shows house labels and values and resets moreView
        // to false, as in "status clears MoreView".
        QTest::newRow("status") << false << false << false << false << house << true << status << false;
        QTest::newRow("status clears MoreView") << false << false << true << false << house << true << status << false;
        QTest::newRow("underway, not viewed") << true << false << true << true << house << true << status << false;
        QTest::newRow("view flag alone") << false << true << true << true << house << true << status << false;
        QTest::newRow("offline 1-4, FDPS") << true << true << false << true << low << true << offline << false;
        QTest::newRow("offline 1-4, no FDPS") << true << true << false << false << low << false << offline << false;
        QTest::newRow("offline 5-8, FDPS") << true << true << true << true << high << true << offline << true;
        QTest::newRow("offline 5-8, no FDPS") << true << true << true << false << high << false << offline << true;
    }
    void statusBox()
    {
        QFETCH(bool, control4);
        QFETCH(bool, control5);
        QFETCH(bool, moreView);
        QFETCH(bool, fdps);
        QFETCH(int, labels);
        QFETCH(bool, valuesVisible);
        QFETCH(QString, caption);
        QFETCH(bool, moreAfter);
        LiveRecordState r;
        // connected is set in every row so that the status box rules apply; sampling stays false.
        r.connected = true;
        r.control4 = control4;
        r.control5 = control5;
        r.moreView = moreView;
        r.fdps = fdps;
        const ControlStates c = liveRecordControls(r);
        QCOMPARE(int(c.statusLabels), labels);
        QCOMPARE(c.statusValuesVisible, valuesVisible);
        QCOMPARE(c.statusCaptionPrefix, caption);
        QCOMPARE(c.moreView, moreAfter);
    }

    void channelsFollowFlagsWhileSampling()
    {
        LiveRecordState r;
        r.connected = true;
        r.sampling = true;
        // channelOn holds eight entries, and while sampling the result must copy them unchanged,
        // so here only the second and fifth channels are visible.
        r.channelOn = {false, true, false, false, true, false, false, false};
        const ControlStates c = liveRecordControls(r);
        QVERIFY(c.channelVisible.has_value());
        QCOMPARE(*c.channelVisible, r.channelOn);
        // With the same flags, clearing sampling alone removes channelVisible altogether; it does
        // not become all false.
        r.sampling = false;
        QVERIFY(!liveRecordControls(r).channelVisible.has_value());
    }

    void noLiveRecord_data()
    {
        QTest::addColumn<QString>("serial");
        QTest::addColumn<bool>("connectEnabled");
        // Only the exact serial "0000" disables connect, so a longer run of zeros and an empty
        // serial both keep it enabled.
        QTest::newRow("null sensor") << QStringLiteral("0000") << false;
        QTest::newRow("instrument") << QStringLiteral("1234") << true;
        QTest::newRow("empty serial") << QString() << true;
        QTest::newRow("0000 with more digits") << QStringLiteral("00000") << true;
    }
    void noLiveRecord()
    {
        QFETCH(QString, serial);
        QFETCH(bool, connectEnabled);
        const ControlStates c = noLiveRecordControls(serial);
        // With no live record nothing is visible, and only all-buttons and IP edits are enabled,
        // plus connect when the serial allows it.
        QSet<QString> want = {QStringLiteral("e:all"), QStringLiteral("e:ip")};
        if (connectEnabled)
            want.insert(QStringLiteral("e:connect"));
        QCOMPARE(shownAndEnabled(c), want);
        QVERIFY(c.messageCleared);
    }

    void calculated_data()
    {
        QTest::addColumn<QString>("otherBits");
        QTest::addColumn<bool>("connected");
        QTest::addColumn<bool>("sampling");
        QTest::addColumn<QString>("errors"); // ERR1..ERR8 as 0/1
        QTest::addColumn<bool>("fdps");
        // These rows expect ERRn to be bit n-1 of the hex byte at characters 2-3, so 0xA0 gives
        // ERR6 and ERR8. FDPS is the bit worth 2 in the hex digit at character 7: "2" and "A" set
        // it, "D" does not.
        QTest::newRow("all errors, FDPS") << "00FF0002000000000" << true << false << "11111111" << true;
        QTest::newRow("ERR1 and ERR8") << "0081000A00000000" << true << false << "10000001" << true;
        QTest::newRow("lower case hex") << "00a0000200000000" << true << false << "00000101" << true;
        QTest::newRow("FDPS bit clear") << "0000000D00000000" << true << false << "00000000" << false;
        // When the record is not connected or is sampling, every flag is false even though the
        // bits are set.
        QTest::newRow("not connected") << "00FF000200000000" << false << false << "00000000" << false;
        QTest::newRow("sampling") << "00FF000200000000" << true << true << "00000000" << false;
        // Any character that is not hex clears every flag, including FDPS, even though character 7
        // is '2'; strings too short to reach the fields do the same.
        QTest::newRow("not hexadecimal") << "00ZZ00G200000000" << true << false << "00000000" << false;
        QTest::newRow("too short") << "00F" << true << false << "00000000" << false;
        QTest::newRow("empty") << "" << true << false << "00000000" << false;
    }
    void calculated()
    {
        QFETCH(QString, otherBits);
        QFETCH(bool, connected);
        QFETCH(bool, sampling);
        QFETCH(QString, errors);
        QFETCH(bool, fdps);
        const CalculatedFields f = calculatedFields(otherBits, connected, sampling);
        QString got;
        // f.err is read in order, so the built string starts with ERR1, matching the layout of the
        // "errors" column.
        for (bool b : f.err)
            got += b ? QLatin1Char('1') : QLatin1Char('0');
        QCOMPARE(got, errors);
        QCOMPARE(f.fdps, fdps);
    }

    void diallingStates_data()
    {
        QTest::addColumn<int>("autoDialState");
        QTest::addColumn<bool>("hold");
        QTest::addColumn<bool>("dialling");
        for (int state = 0; state <= 5; ++state) {
            for (bool hold : {false, true}) {
                // Dialling is expected for states 3 and 4 whether or not the line is held, and for
                // state 5 only when it is not held; states 0-2 never dial. That gives 12 rows.
                const bool expect = state == 3 || state == 4 || (state == 5 && !hold);
                QTest::addRow("state %d%s", state, hold ? " held" : "") << state << hold << expect;
            }
        }
    }
    void diallingStates()
    {
        QFETCH(int, autoDialState);
        QFETCH(bool, hold);
        QFETCH(bool, dialling);
        // The fetched local named dialling hides the function of the same name, so the call needs
        // the comms:: prefix.
        QCOMPARE(comms::dialling(autoDialState, hold), dialling);
    }

    void modes_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<bool>("portOpen");
        QTest::addColumn<bool>("autoDial");
        QTest::addColumn<bool>("connect");
        QTest::addColumn<bool>("reload");
        // Direct, Internet and an empty mode show connect and reload but no auto-dial. PC Link and
        // Telemetry show auto-dial and hold in place of connect, and reload config appears for PC
        // Link only while its port is open.
        QTest::newRow("Direct") << "Direct" << false << false << true << true;
        QTest::newRow("empty") << "" << false << false << true << true;
        QTest::newRow("Internet") << "Internet" << false << false << true << true;
        QTest::newRow("PC Link, port closed") << "PC Link" << false << true << false << false;
        QTest::newRow("PC Link, port open") << "PC Link" << true << true << false << true;
        QTest::newRow("Telemetry") << "Telemetry" << false << true << false << false;
    }
    void modes()
    {
        QFETCH(QString, mode);
        QFETCH(bool, portOpen);
        QFETCH(bool, autoDial);
        QFETCH(bool, connect);
        QFETCH(bool, reload);
        const ModeControls m = modeControls(mode, portOpen);
        QCOMPARE(m.autoDialVisible, autoDial);
        // Each row expects hold to be visible exactly when auto-dial is.
        QCOMPARE(m.holdVisible, autoDial);
        QCOMPARE(m.connectVisible, connect);
        QCOMPARE(m.reloadConfigVisible, reload);
    }
};

QTEST_GUILESS_MAIN(TestCommsRules)
#include "tst_comms_rules.moc"
