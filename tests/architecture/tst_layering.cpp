// The folders of src/ are layers: each may include only the folders below it. The table here is
// the one place that says which; a new folder must be given its row before it builds.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

namespace {

// Root of the scanned tree, built from NIMBAL_SOURCE_DIR, which must expand to a string literal
// for QStringLiteral to accept it; every path the tests print is made relative to this folder.
QString sourceDir()
{
    return QStringLiteral(NIMBAL_SOURCE_DIR) + QStringLiteral("/src");
}

// What each folder may include besides itself. The core folders never name a window folder;
// the window folders sit on top and may use everything.
const QHash<QString, QSet<QString>> &allowedIncludes()
{
    // The eight lower folders; "alerts" is given exactly this set, so it may use every lower
    // folder but no window folder.
    static const QSet<QString> core{QStringLiteral("common"),   QStringLiteral("store"),    QStringLiteral("services"),
                                    QStringLiteral("analysis"), QStringLiteral("protocol"), QStringLiteral("links"),
                                    QStringLiteral("engine"),   QStringLiteral("exchange")};
    // QSet's operator+ gives the union, so the window folders may include each other as well as
    // every core folder.
    static const QSet<QString> everything = core
                                            + QSet<QString>{QStringLiteral("alerts"),   QStringLiteral("shell"),
                                                            QStringLiteral("setup"),    QStringLiteral("comms"),
                                                            QStringLiteral("latest"),   QStringLiteral("results"),
                                                            QStringLiteral("reporter"), QStringLiteral("transfer")};
    // Built once, on the first call, like the two sets above; a folder on disk with no key here
    // fails everyFolderHasItsPlace, and a key with no folder on disk is never checked.
    static const QHash<QString, QSet<QString>> table{
        {QStringLiteral("common"), {}},
        {QStringLiteral("store"), {QStringLiteral("common")}},
        {QStringLiteral("services"), {QStringLiteral("common")}},
        {QStringLiteral("exchange"), {QStringLiteral("common"), QStringLiteral("store"), QStringLiteral("services")}},
        // Calculations over samples for the results viewer and the reporter: bins, smoothing,
        // decimation, ranges, series reading.
        {QStringLiteral("analysis"), {QStringLiteral("common"), QStringLiteral("store"), QStringLiteral("services")}},
        {QStringLiteral("protocol"), {QStringLiteral("common")}},
        {QStringLiteral("links"),
         {QStringLiteral("common"), QStringLiteral("store"), QStringLiteral("services"), QStringLiteral("protocol")}},
        {QStringLiteral("engine"),
         {QStringLiteral("common"), QStringLiteral("store"), QStringLiteral("services"), QStringLiteral("protocol"),
          QStringLiteral("links")}},
        {QStringLiteral("alerts"), core},
        {QStringLiteral("shell"), everything},
        {QStringLiteral("setup"), everything},
        {QStringLiteral("comms"), everything},
        {QStringLiteral("latest"), everything},
        {QStringLiteral("results"), everything},
        {QStringLiteral("reporter"), everything},
        {QStringLiteral("transfer"), everything},
    };
    return table;
}

QStringList sourceFolders()
{
    // Only the top level of src/, sorted by name, without "." and ".."; if the path does not exist
    // the list is empty, which is why everyFolderHasItsPlace also asks for "engine".
    return QDir(sourceDir()).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
}

// Every include of another src/ folder, as "file: folder/header".
QStringList violations(const QString &folder, const QSet<QString> &allowed, const QStringList &folders)
{
    // Captures the first path part of a quoted include, so '#include "links/port.h"' yields
    // "links"; angle-bracket includes, includes with no slash, and first parts holding digits or
    // other characters never match.
    static const QRegularExpression include(QStringLiteral("^\\s*#\\s*include\\s+\"([A-Za-z_]+)/[^\"]+\""));
    QStringList found;
    // Walks the folder and all of its subfolders, reading only .h and .cpp files.
    QDirIterator it(sourceDir() + u'/' + folder, {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        // An unreadable file is reported as a finding, so the test fails rather than passing over
        // it.
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
            found << path + QStringLiteral(": cannot be read");
            continue;
        }
        int lineNumber = 0;
        while (!file.atEnd()) {
            const QString line = QString::fromUtf8(file.readLine());
            ++lineNumber;
            const QRegularExpressionMatch m = include.match(line);
            if (!m.hasMatch())
                continue;
            const QString target = m.captured(1);
            // Includes of the folder itself, of a first part that is not a src/ folder, and of an
            // allowed folder are all let through.
            if (target == folder || !folders.contains(target) || allowed.contains(target))
                continue;
            // One entry per offending line, for example 'engine/a.cpp:12 includes #include
            // "shell/b.h"', with the path relative to src/ and the line trimmed.
            found << QStringLiteral("%1:%2 includes %3")
                         .arg(QDir(sourceDir()).relativeFilePath(path))
                         .arg(lineNumber)
                         .arg(line.trimmed());
        }
    }
    return found;
}

} // namespace

class TestLayering : public QObject
{
    Q_OBJECT

private slots:
    void everyFolderHasItsPlace()
    {
        QStringList missing;
        for (const QString &folder : sourceFolders()) {
            if (!allowedIncludes().contains(folder))
                missing << folder;
        }
        QVERIFY2(missing.isEmpty(), qPrintable(QStringLiteral("folders without a layer: ") + missing.join(u' ')));
        // Guards against a wrong source path: with no folders found, the loop above and every data
        // row would vanish and the run would pass with nothing checked.
        QVERIFY(sourceFolders().contains(QStringLiteral("engine"))); // the source tree was found
    }

    void includesFollowTheLayers_data()
    {
        QTest::addColumn<QString>("folder");
        // One data row per folder, tagged with its name, so a failure names the layer it came
        // from.
        for (const QString &folder : sourceFolders())
            QTest::newRow(qPrintable(folder)) << folder;
    }
    void includesFollowTheLayers()
    {
        QFETCH(QString, folder);
        // value() yields an empty set for a folder without a row, so such a folder has every
        // include of another src/ folder reported here as well.
        const QStringList found = violations(folder, allowedIncludes().value(folder), sourceFolders());
        QVERIFY2(found.isEmpty(), qPrintable(found.join(u'\n')));
    }

    // The check itself: a window folder named from the engine is caught.
    void aForbiddenIncludeIsFound()
    {
        const QStringList folders = sourceFolders();
        // With an empty allowance any include of another src/ folder counts, so this finds
        // something only while the engine really does include the other folders its row allows.
        const QStringList found = violations(QStringLiteral("engine"), {}, folders);
        QVERIFY2(!found.isEmpty(), "the engine includes other folders, and an empty allowance must show them");
        // The first finding names a file under engine/, which shows that paths are made relative
        // to src/.
        QVERIFY(found.first().startsWith(QLatin1String("engine/")));
    }
};

QTEST_GUILESS_MAIN(TestLayering)
#include "tst_layering.moc"
