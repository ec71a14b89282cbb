// The configuration editor's rules as tables: what its edits may hold, what Apply writes, what
// Edit opens, and the alert settings' texts, enabling rules and close check.

#include "comms/alertclosecheck.h"
#include "comms/configrules.h"
#include "scriptedprompter.h"

#include <QTest>

using namespace nimbal;
using namespace nimbal::comms;

// Checks, row by row, the rules behind the configuration editor: how typed values are parsed and
// range-checked, the fixed-width digit texts they become, which controls each state enables, and
// the recipient check made on closing. Most tests are QTest data-driven pairs. A _data slot builds
// a table of named rows, and the slot of the same name fetches each row and compares one rule's
// result with it. Only the close-check test uses a ScriptedPrompter: its answers are queued before
// the call, and the prompts actually shown are read back afterwards and compared with the row. The
// two metatype declarations let std::optional<int> and std::optional<QString> be held in QVariant
// and QTest data.
Q_DECLARE_METATYPE(std::optional<int>)
Q_DECLARE_METATYPE(std::optional<QString>)

class TestCommsConfigRules : public QObject
{
    Q_OBJECT

private slots:
    void storageInterval_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("expected"); // 0: invalid
        // Zero counts as invalid, so both ends of the accepted range 1..255 are pinned, with 256
        // just above it.
        QTest::newRow("0") << "0" << 0;
        QTest::newRow("1") << "1" << 1;
        QTest::newRow("255") << "255" << 255;
        QTest::newRow("256") << "256" << 0;
        QTest::newRow("empty") << "" << 0;
        // Only plain unsigned whole numbers pass; a fraction, trailing letters or a minus sign
        // make the text invalid rather than being truncated or clamped.
        QTest::newRow("fraction") << "1.5" << 0;
        QTest::newRow("letters") << "1a" << 0;
        QTest::newRow("negative") << "-5" << 0;
    }
    void storageInterval()
    {
        QFETCH(QString, text);
        QFETCH(int, expected);
        // value_or(0) turns a rejected text into 0, the table's invalid marker; this works only
        // because 0 itself is never accepted.
        QCOMPARE(storageIntervalOf(text).value_or(0), expected);
    }

    void calibration_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QByteArray>("digits");
        // The digits column is the factor times 100, written as four digits with the point removed
        // and rounded to nearest: 0.29 and 0.285 both give 0029, so the conversion must not
        // truncate the product.
        QTest::newRow("0.29 rounds, not truncates") << "0.29" << true << QByteArray("0029");
        QTest::newRow("0.285 up to 0.29") << "0.285" << true << QByteArray("0029");
        QTest::newRow("01.00") << "01.00" << true << QByteArray("0100");
        QTest::newRow("lowest") << "00.01" << true << QByteArray("0001");
        QTest::newRow("highest") << "99.99" << true << QByteArray("9999");
        // Accepted factors run from 00.01 to 99.99; zero, 100, empty text and non-numeric text
        // give no value.
        QTest::newRow("zero") << "00.00" << false << QByteArray();
        QTest::newRow("above") << "100" << false << QByteArray();
        QTest::newRow("empty") << "" << false << QByteArray();
        QTest::newRow("text") << "x" << false << QByteArray();
    }
    void calibration()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(QByteArray, digits);
        const auto factor = calibrationFactorOf(text);
        QCOMPARE(factor.has_value(), valid);
        // calibrationDigits is only reached for an accepted factor, because dereferencing an empty
        // optional would be undefined.
        if (valid)
            QCOMPARE(calibrationDigits(*factor), digits);
    }

    void alarmTrigger_data()
    {
        QTest::addColumn<bool>("flag08");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("block"); // empty: not valid
        // flag08 picks the layout: true is 000.0 in µg/m³ and false is 00.00 in mg/m³. Both 050.0
        // µg and 05.00 mg build the same block. Its first four characters are the typed digits
        // without the point, and the remaining twelve are the same in every valid row.
        QTest::newRow("ug 050.0") << true << "050.0" << QByteArray("0500010001000100");
        QTest::newRow("mg 05.00") << false << "05.00" << QByteArray("0500010001000100");
        QTest::newRow("ug lowest") << true << "000.1" << QByteArray("0001010001000100");
        QTest::newRow("ug highest") << true << "999.9" << QByteArray("9999010001000100");
        QTest::newRow("ug zero") << true << "000.0" << QByteArray();
        // Both layouts accept 0.1 and reject anything below it, zero included: mg 00.05 fails
        // while 00.10 gives 0010.
        QTest::newRow("mg 00.05 below 0.1") << false << "00.05" << QByteArray();
        QTest::newRow("mg 00.10") << false << "00.10" << QByteArray("0010010001000100");
        // The underscore is the input mask's blank character, so a half-typed field is invalid
        // rather than read as a zero digit.
        QTest::newRow("half typed") << true << "05_.0" << QByteArray();
        QTest::newRow("empty") << false << "" << QByteArray();
    }
    void alarmTrigger()
    {
        QFETCH(bool, flag08);
        QFETCH(QString, text);
        QFETCH(QByteArray, block);
        const auto built = alarmBlockFor(text, flag08);
        QCOMPARE(built.value_or(QByteArray()), block);
        // alarmTriggerOf is given no unit, yet its validity must agree with the block built for
        // the row's unit in every row.
        QCOMPARE(alarmTriggerOf(text).has_value(), !block.isEmpty());
        if (!block.isEmpty())
            QCOMPARE(built->size(), kAlarmBlockLength);
    }

    void alarmTriggerShown_data()
    {
        QTest::addColumn<QByteArray>("block");
        QTest::addColumn<bool>("flag08");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("mask");
        QTest::addColumn<QString>("unit");
        // A stored block is shown with the point placed for the unit, while the input mask and the
        // unit label depend on flag08 alone.
        QTest::newRow("ug") << QByteArray("0500010001000100") << true << "050.0"
                            << "000.0;_"
                            << "µg/m³";
        QTest::newRow("mg") << QByteArray("0500010001000100") << false << "05.00"
                            << "00.00;_"
                            << "mg/m³";
        // A block not yet read, here empty, shows zeros in the chosen layout.
        QTest::newRow("not read") << QByteArray() << false << "00.00"
                                  << "00.00;_"
                                  << "mg/m³";
        // Blanks among the stored digits count as zeros: "  12" reads as 0012 and shows as 001.2
        // under µg.
        QTest::newRow("blank digits") << QByteArray("  12") << true << "001.2"
                                      << "000.0;_"
                                      << "µg/m³";
    }
    void alarmTriggerShown()
    {
        QFETCH(QByteArray, block);
        QFETCH(bool, flag08);
        QFETCH(QString, text);
        QFETCH(QString, mask);
        QFETCH(QString, unit);
        QCOMPARE(alarmTriggerText(block, flag08), text);
        QCOMPARE(alarmTriggerFormat(flag08).inputMask, mask);
        QCOMPARE(alarmTriggerFormat(flag08).unit, unit);
        // What is shown goes back as it came.
        if (block.size() == kAlarmBlockLength)
            QCOMPARE(alarmBlockFor(text, flag08).value_or(QByteArray()), block);
    }

    void flags16()
    {
        // Element i of the array maps to bit i of the result. With elements 0, 8 and 15 set, the
        // word is 0x0001 + 0x0100 + 0x8000 = 0x8101; an all-false array gives 0.
        std::array<bool, 16> flags{};
        QCOMPARE(flags16Of(flags), 0);
        flags[0] = flags[8] = flags[15] = true;
        QCOMPARE(flags16Of(flags), 0x8101);
    }

    void secondsBit_data()
    {
        QTest::addColumn<QString>("otherBits");
        QTest::addColumn<bool>("seconds");
        QTest::addColumn<QString>("expected"); // empty: no option word
        // Characters 12 to 15 hold a four-digit hexadecimal word whose 0x0800 bit is the seconds
        // option. Setting the bit turns F0F1 into F8F1, clearing it turns it back, and the result
        // is written in upper case.
        QTest::newRow("set") << "0A1234567890f0f1" << true << "0A1234567890F8F1";
        QTest::newRow("clear") << "0A1234567890F8F1" << false << "0A1234567890F0F1";
        // Only those four characters are parsed, so text around them, even non-hexadecimal text,
        // passes through untouched. A word that already has the bit is left as it was.
        QTest::newRow("already set, rest kept") << "xxxxxxxxxxxx0800yy" << true << "xxxxxxxxxxxx0800yy";
        // Text too short to hold the word, or a word that is not hexadecimal, gives no result,
        // which the table writes as empty.
        QTest::newRow("short") << "0A12" << true << "";
        QTest::newRow("not hexadecimal") << "0A1234567890ZZZZ" << true << "";
    }
    void secondsBit()
    {
        QFETCH(QString, otherBits);
        QFETCH(bool, seconds);
        QFETCH(QString, expected);
        QCOMPARE(otherBitsWithSeconds(otherBits, seconds).value_or(QString()), expected);
    }

    void windMaster_data()
    {
        QTest::addColumn<QStringList>("channels");
        QTest::addColumn<bool>("offered");
        // A channel called Wind Heading or Wind Direction (trailing blanks allowed in these rows)
        // offers a wind master. Wind Speed alone does not, and an empty channel list offers
        // nothing.
        QTest::newRow("heading") << QStringList{"Total Particles", "Wind Heading"} << true;
        QTest::newRow("direction") << QStringList{"Wind Direction   "} << true;
        QTest::newRow("speed only") << QStringList{"Wind Speed", "PM10"} << false;
        QTest::newRow("none") << QStringList{} << false;
    }
    void windMaster()
    {
        QFETCH(QStringList, channels);
        QFETCH(bool, offered);
        QCOMPARE(offersWindMaster(channels), offered);
    }

    void editStates_data()
    {
        QTest::addColumn<bool>("editing");
        QTest::addColumn<bool>("sampling");
        QTest::addColumn<bool>("offline");
        QTest::addColumn<bool>("instrument");
        QTest::addColumn<bool>("alerts");
        // Outside editing nothing is enabled. Instrument settings open only while editing with
        // neither sampling nor offline; alert settings open whenever editing.
        QTest::newRow("viewing") << false << false << false << false << false;
        QTest::newRow("idle") << true << false << false << true << true;
        QTest::newRow("sampling") << true << true << false << false << true;
        QTest::newRow("sampling offline") << true << false << true << false << true;
    }
    void editStates()
    {
        QFETCH(bool, editing);
        QFETCH(bool, sampling);
        QFETCH(bool, offline);
        QFETCH(bool, instrument);
        QFETCH(bool, alerts);
        const ConfigEditStates s = configEditStates(editing, sampling, offline);
        QCOMPARE(s.instrumentSettings, instrument);
        QCOMPARE(s.alertSettings, alerts);
        // The wind-master control follows the alert settings in every row.
        QCOMPARE(s.windMaster, alerts);
    }

    void validity_data()
    {
        QTest::addColumn<QString>("interval");
        QTest::addColumn<QString>("cal2");
        QTest::addColumn<bool>("cal2Shown");
        QTest::addColumn<QString>("trigger");
        QTest::addColumn<bool>("all");
        // Each row changes a single edit from the good row, so a false result can only come from
        // that edit.
        QTest::newRow("good") << "15"
                              << "01.00" << true << "050.0" << true;
        QTest::newRow("interval 0") << "0"
                                    << "01.00" << true << "050.0" << false;
        QTest::newRow("interval 256") << "256"
                                      << "01.00" << true << "050.0" << false;
        QTest::newRow("bad factor shown") << "15"
                                          << "00.00" << true << "050.0" << false;
        // Only what is shown is checked: a factor the instrument lacks never blocks Apply.
        QTest::newRow("bad factor hidden") << "15"
                                           << "" << false << "050.0" << true;
        QTest::newRow("trigger zero") << "15"
                                      << "01.00" << true << "000.0" << false;
    }
    void validity()
    {
        QFETCH(QString, interval);
        QFETCH(QString, cal2);
        QFETCH(bool, cal2Shown);
        QFETCH(QString, trigger);
        QFETCH(bool, all);
        ConfigEdits edits;
        edits.storageInterval = interval;
        // The first factor is shown and valid and the third and fourth are hidden and blank, so
        // the second factor is the only one that varies.
        edits.calibration = {QStringLiteral("01.00"), cal2, QString(), QString()};
        edits.calibrationShown = {true, cal2Shown, false, false};
        edits.alarmTrigger = trigger;
        // all() is true only when every checked field passed: an interval of 1..255, each shown
        // factor, and a non-zero trigger.
        QCOMPARE(validateConfigEdits(edits).all(), all);
    }

    void reload_data()
    {
        QTest::addColumn<bool>("available");
        QTest::addColumn<bool>("ticked");
        QTest::addColumn<bool>("blockRead");
        QTest::addColumn<bool>("sampling");
        QTest::addColumn<bool>("offline");
        QTest::addColumn<bool>("reload");
        // A reload needs the feature to be available and either the box ticked or the alarm block
        // not yet read, and it never happens while sampling or offline.
        QTest::newRow("ticked") << true << true << true << false << false << true;
        QTest::newRow("block unread") << true << false << false << false << false << true;
        QTest::newRow("not needed") << true << false << true << false << false << false;
        QTest::newRow("not available") << false << true << false << false << false << false;
        QTest::newRow("sampling") << true << true << false << true << false << false;
        QTest::newRow("offline") << true << true << false << false << true << false;
    }
    void reload()
    {
        QFETCH(bool, available);
        QFETCH(bool, ticked);
        QFETCH(bool, blockRead);
        QFETCH(bool, sampling);
        QFETCH(bool, offline);
        QFETCH(bool, reload);
        QCOMPARE(reloadOnOpening(available, ticked, blockRead, sampling, offline), reload);
    }

    void smsNumbers_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("valid");
        // A valid line holds digits only and starts with a country code rather than 0 or +. An
        // empty line also counts as valid.
        QTest::newRow("international") << "447700900123" << true;
        QTest::newRow("empty") << "" << true;
        QTest::newRow("plus") << "+447700900123" << false;
        QTest::newRow("leading zero") << "07700900123" << false;
        // The letter O among the digits, a trailing letter and a blank inside the number are all
        // rejected.
        QTest::newRow("letter inside") << "4477009O0123" << false;
        QTest::newRow("letter at end") << "447700900123x" << false;
        QTest::newRow("blank inside") << "44 7700900123" << false;
    }
    void smsNumbers()
    {
        QFETCH(QString, line);
        QFETCH(bool, valid);
        QCOMPARE(isValidSmsNumber(line), valid);
    }

    void texts()
    {
        // A sensor id such as 10001a becomes its label by putting TN in front and dropping the
        // last character.
        QCOMPARE(sensorLabelOf(QStringLiteral("10001a")), QStringLiteral("TN10001"));
        QCOMPARE(testMailBody(QStringLiteral("TN10001")),
                 QStringLiteral("Test dust exceedence alert for TN10001 (no action required)."));
        // Lines are joined with \r\n, the message is placed in double quotes, and "recipient" is
        // singular only for a count of one.
        QCOMPARE(smsTestConfirmation(QStringLiteral("Hi"), 2),
                 QStringLiteral("This will send the message:\r\n\"Hi\"\r\nto 2 recipients. This will use SMS "
                                "credits.\r\nProceed?"));
        QCOMPARE(smsTestConfirmation(QStringLiteral("Hi"), 1),
                 QStringLiteral("This will send the message:\r\n\"Hi\"\r\nto 1 recipient. This will use SMS "
                                "credits.\r\nProceed?"));
        // Only the opening lines and the final hint are compared; the text between them is not
        // checked here.
        QVERIFY(testMailTriedText(QStringLiteral("B")).startsWith(QStringLiteral("Tried sending:\r\n\"B\"\r\n\r\n")));
        QVERIFY(testMailTriedText(QStringLiteral("B"))
                    .endsWith(QStringLiteral("* Check your internet connection is working")));
    }

    void triggers_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("active");
        // A trigger is active only for a finite non-zero number. Zero in any spelling, empty text,
        // nan and inf all leave it off.
        QTest::newRow("0") << "0" << false;
        QTest::newRow("0.0") << "0.0" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("50") << "50" << true;
        QTest::newRow("0.5") << "0.5" << true;
        QTest::newRow("nan is no trigger") << "nan" << false;
        QTest::newRow("inf is no trigger") << "inf" << false;
    }
    void triggers()
    {
        QFETCH(QString, value);
        QFETCH(bool, active);
        QCOMPARE(triggerActive(value), active);
    }

    void directionPair_data()
    {
        QTest::addColumn<QString>("minimum");
        QTest::addColumn<QString>("maximum");
        QTest::addColumn<bool>("active");
        // The pair 0 to 355 covers the whole circle and so is inactive; raising the minimum or
        // lowering the maximum makes it active.
        QTest::newRow("whole circle") << "0"
                                      << "355" << false;
        QTest::newRow("empty") << ""
                               << "" << false;
        QTest::newRow("min set") << "90"
                                 << "355" << true;
        QTest::newRow("max set") << "0"
                                 << "180" << true;
        // Both ends are compared as numbers, so 00 and 355.0 still mean the whole circle.
        QTest::newRow("as numbers") << "00"
                                    << "355.0" << false;
    }
    void directionPair()
    {
        QFETCH(QString, minimum);
        QFETCH(QString, maximum);
        QFETCH(bool, active);
        QCOMPARE(directionPairActive(minimum, maximum), active);
    }

    void alertStates_data()
    {
        QTest::addColumn<bool>("emailOn");
        QTest::addColumn<QString>("addresses");
        QTest::addColumn<bool>("smsOn");
        QTest::addColumn<QString>("numbers");
        QTest::addColumn<QString>("period");
        QTest::addColumn<QString>("expected"); // email, email test, sms, sms test, contact, options
        // Each expected string gives six flags in the column comment's order, matching the string
        // built in the loop below. With both channels off even the contact period stays disabled,
        // whatever addresses or numbers are present.
        QTest::newRow("all off") << false << "a@b.cd" << false << "4412"
                                 << "10"
                                 << "000000";
        // With e-mail on, its controls, the contact period and the options are enabled. The test
        // button also needs a non-blank address, so a list of only a space and a newline leaves it
        // off.
        QTest::newRow("email, list") << true << "a@b.cd" << false << ""
                                     << "10"
                                     << "110011";
        QTest::newRow("email, blank list") << true << " \n"
                                           << false << ""
                                           << "10"
                                           << "100011";
        // With SMS on, the options need a period that reads as a positive number. 10 enables them,
        // while 0, 00, empty text and inf do not. The SMS test needs a non-empty number list.
        QTest::newRow("sms, period 0") << false << "" << true << "4412"
                                       << "0"
                                       << "001110";
        QTest::newRow("sms, period 00 is 0") << false << "" << true << "4412"
                                             << "00"
                                             << "001110";
        QTest::newRow("sms, period empty") << false << "" << true << ""
                                           << ""
                                           << "001010";
        QTest::newRow("sms, period inf is not a number") << false << "" << true << "4412"
                                                         << "inf"
                                                         << "001110";
    }
    void alertStates()
    {
        QFETCH(bool, emailOn);
        QFETCH(QString, addresses);
        QFETCH(bool, smsOn);
        QFETCH(QString, numbers);
        QFETCH(QString, period);
        QFETCH(QString, expected);
        // The first argument unlocks editing. The second call repeats the row locked and expects
        // the channel and period controls off whatever else is set.
        const AlertControlStates s = alertControlStates(true, emailOn, addresses, smsOn, numbers, period);
        QString got;
        for (bool b : {s.emailControls, s.emailTest, s.smsControls, s.smsTest, s.contactPeriod, s.contactOptions})
            got += b ? u'1' : u'0';
        QCOMPARE(got, expected);
        const AlertControlStates locked = alertControlStates(false, emailOn, addresses, smsOn, numbers, period);
        QVERIFY(!locked.emailControls && !locked.smsControls && !locked.contactPeriod);
    }

    void keyFilter()
    {
        // Return, Enter, plus and minus are reported as filtered trigger keys; digits, the point
        // and backspace are not.
        for (int key : {int(Qt::Key_Return), int(Qt::Key_Enter), int(Qt::Key_Plus), int(Qt::Key_Minus)})
            QVERIFY(isFilteredTriggerKey(key));
        for (int key : {int(Qt::Key_0), int(Qt::Key_Period), int(Qt::Key_Backspace)})
            QVERIFY(!isFilteredTriggerKey(key));
    }

    // The close check: numbers offered for correction, warnings, and the question.
    void closeCheck_data()
    {
        QTest::addColumn<bool>("emailOn");
        QTest::addColumn<QString>("addresses");
        QTest::addColumn<bool>("smsOn");
        QTest::addColumn<QString>("numbers");
        QTest::addColumn<QStringList>("answers"); // input box answers; "<cancel>" cancels
        QTest::addColumn<bool>("reallyClose");    // the answer to "Really close?" when asked
        QTest::addColumn<QStringList>("offered"); // lines offered for correction
        QTest::addColumn<QString>("question");    // empty: not asked
        QTest::addColumn<QString>("stored");      // "<same>": the list is not rewritten
        QTest::addColumn<bool>("mayClose");

        // With a channel off its list is never checked: "+44" is left as it is and nothing is
        // asked.
        QTest::newRow("nothing on") << false << "" << false << "+44" << QStringList() << false << QStringList() << ""
                                    << "<same>" << true;
        QTest::newRow("good number") << false << "" << true << "447700900123" << QStringList() << false << QStringList()
                                     << ""
                                     << "<same>" << true;
        // Each invalid number is offered in turn as the input box's initial text, and the answer
        // replaces it. The stored list is rewritten joined by newlines, and the trailing empty
        // line is gone.
        QTest::newRow("plus corrected") << false << "" << true << "+447700900123\n"
                                        << QStringList{"447700900123"} << false << QStringList{"+447700900123"} << ""
                                        << "447700900123" << true;
        // Only invalid lines are offered. 441 is all digits with no leading zero, so it is kept
        // unchanged, and the blank middle line is removed.
        QTest::newRow("leading zero and letter, empty lines dropped")
            << false << "" << true << "07700900123\n\n44770090012x\n441" << QStringList{"447700900123", "447700900120"}
            << false << QStringList{"07700900123", "44770090012x"} << ""
            << "447700900123\n447700900120\n441" << true;
        // Cancelling keeps the bad line, so no valid number remains. The warning and the Really
        // close? question follow, and answering no forbids closing.
        QTest::newRow("cancel keeps the line, then warns")
            << false << "" << true << "+4477" << QStringList{"<cancel>"} << false << QStringList{"+4477"}
            << kNoValidNumbers + kReallyClose << "<same>" << false;
        // An empty answer also keeps the line; answering yes to the question then lets the editor
        // close.
        QTest::newRow("empty answer keeps the line")
            << false << "" << true << "+4477" << QStringList{""} << true << QStringList{"+4477"}
            << kNoValidNumbers + kReallyClose << "<same>" << true;
        // Addresses are checked but never offered for correction; with none usable, only the
        // warning and the question appear.
        QTest::newRow("unusable addresses") << true << "nobody\nat@" << false << "" << QStringList() << false
                                            << QStringList() << kNoValidAddresses + kReallyClose << "<same>" << false;
        // A display name followed by the address in angle brackets counts as usable.
        QTest::newRow("good address") << true << "Site <site@example.com>" << false << "" << QStringList() << false
                                      << QStringList() << ""
                                      << "<same>" << true;
        // Both warnings share a single question, with the address warning first and the two joined
        // by \r\n.
        QTest::newRow("both warnings") << true << "" << true << "" << QStringList() << true << QStringList()
                                       << kNoValidAddresses + QStringLiteral("\r\n") + kNoValidNumbers + kReallyClose
                                       << "<same>" << true;
    }
    void closeCheck()
    {
        QFETCH(bool, emailOn);
        QFETCH(QString, addresses);
        QFETCH(bool, smsOn);
        QFETCH(QString, numbers);
        QFETCH(QStringList, answers);
        QFETCH(bool, reallyClose);
        QFETCH(QStringList, offered);
        QFETCH(QString, question);
        QFETCH(QString, stored);
        QFETCH(bool, mayClose);

        test::ScriptedPrompter prompter;
        // All answers are queued before the check runs. A <cancel> entry becomes an empty
        // optional, the prompter's form of a cancelled input box.
        for (const QString &a : answers)
            prompter.answerInput(a == QLatin1String("<cancel>") ? std::nullopt : std::optional<QString>(a));
        // The question's answer is queued even in rows that ask nothing, so reallyClose only
        // matters when the question is put.
        prompter.answerQuestion(reallyClose);
        const AlertCloseOutcome outcome = checkAlertRecipients({emailOn, addresses, smsOn, numbers}, prompter);

        QStringList gotOffered;
        QString gotQuestion;
        // Prompts are read back in order. Every input box must use the fixed caption and prompt,
        // and its initial text is collected; for a question, the last one's text is kept.
        for (const auto &asked : prompter.asked()) {
            if (asked.kind == test::ScriptedPrompter::Kind::InputText) {
                QCOMPARE(asked.caption, kChangeNumberCaption);
                QCOMPARE(asked.text, kChangeNumberPrompt);
                gotOffered << asked.initial;
            } else if (asked.kind == test::ScriptedPrompter::Kind::Question) {
                gotQuestion = asked.text;
            }
        }
        QCOMPARE(gotOffered, offered);
        QCOMPARE(gotQuestion, question);
        // An empty outcome.numbers means the list was not rewritten; it is mapped to <same> to
        // match the table.
        QCOMPARE(outcome.numbers.value_or(QStringLiteral("<same>")), stored);
        QCOMPARE(outcome.mayClose, mayClose);
    }
};

QTEST_MAIN(TestCommsConfigRules)
#include "tst_comms_configrules.moc"
