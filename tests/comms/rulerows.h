#pragma once

#include "comms/commsviewrules.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <QTest>

namespace nimbal::test {

// The comms window's visibility and enabling rules as one table: a live record state and the
// controls that are then shown ("v:") or accept clicks ("e:"). Every control missing from a row
// is hidden or disabled. Used by the rule test and by the window test, which checks the same rows
// on the real widgets.
//
//   v:boxes   Connected, Sampling and Uploading boxes     e:connect e:config e:start e:stop
//   v:results results panel                               e:upload  e:notes  e:remove e:erase
//   v:errors  errors box      v:status  status box        e:offline e:view   e:more
//   v:program Program group and Edit                      e:all (Start All, Stop All, Get All)
//   v:runnum  RUNNUM box                                  e:ip (host and port edits)
inline void addRuleColumns()
{
    QTest::addColumn<bool>("connected");
    QTest::addColumn<bool>("sampling");
    QTest::addColumn<bool>("uploading");
    QTest::addColumn<bool>("dialling");
    QTest::addColumn<bool>("control4");
    QTest::addColumn<bool>("control5");
    QTest::addColumn<bool>("fdps");
    QTest::addColumn<int>("runNum");
    QTest::addColumn<QString>("expected");
}

inline void addRuleRows()
{
    // clang-format off
    //                                       conn   samp   upl    dial   c4     c5     fdps   run
    QTest::newRow("new, not yet answered") << false << false << false << false << false << false << false << 0
        << "v:boxes e:connect e:remove e:all";
    QTest::newRow("connected, one sample") << true << false << false << false << false << false << false << 1
        << "v:boxes v:errors v:status v:program v:runnum e:config e:start e:stop e:remove e:erase e:offline e:all";
    QTest::newRow("connected, samples stored") << true << false << false << false << false << false << true << 2
        << "v:boxes v:errors v:status v:program v:runnum e:config e:start e:stop e:upload e:remove e:erase e:offline e:all";
    QTest::newRow("sampling online") << true << true << false << false << false << false << false << 5
        << "v:boxes v:results v:program e:config e:stop e:upload e:notes e:all e:ip";
    QTest::newRow("uploading") << true << false << true << false << false << false << false << 3
        << "v:boxes v:errors v:status v:program v:runnum e:config e:start e:stop e:offline e:all";
    QTest::newRow("dialling, connected") << true << false << false << true << false << false << false << 3
        << "v:boxes v:errors v:status v:program e:remove e:all";
    QTest::newRow("offline sample underway") << true << false << false << false << true << false << false << 4
        << "v:boxes v:errors v:status v:program v:runnum e:config e:start e:stop e:upload e:remove e:erase e:view e:all";
    QTest::newRow("offline readings viewed") << true << false << false << false << true << true << true << 1
        << "v:boxes v:errors v:status v:program v:runnum e:config e:start e:stop e:remove e:erase e:view e:more e:all";
    QTest::newRow("view flag without offline sample") << true << false << false << false << false << true << false << 1
        << "v:boxes v:errors v:status v:program v:runnum e:config e:start e:stop e:remove e:erase e:offline e:all";
    QTest::newRow("offline viewed while dialling") << true << false << false << true << true << true << false << 2
        << "v:boxes v:errors v:status v:program e:remove e:all";
    QTest::newRow("contact lost while sampling") << false << true << false << false << false << false << false << 2
        << "v:boxes v:results e:connect e:all e:ip";
    QTest::newRow("not connected, dialling") << false << false << false << true << false << false << false << 2
        << "v:boxes e:connect e:remove e:all";
    QTest::newRow("sampling while dialling") << true << true << false << true << false << false << false << 2
        << "v:boxes v:results v:program e:notes e:all e:ip";
    QTest::newRow("sampling and uploading") << true << true << true << false << false << false << false << 9
        << "v:boxes v:results v:program e:config e:stop e:notes e:all e:ip";
    QTest::newRow("not connected, uploading") << false << false << true << false << false << false << false << 3
        << "v:boxes e:connect e:all";
    // clang-format on
}

inline QSet<QString> expectedSet(const QString &expected)
{
    const QStringList words = expected.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    return {words.begin(), words.end()};
}

} // namespace nimbal::test
