// Every seed input and every kept crash input of the fuzz targets, run through the same bodies
// the fuzzers run, without clang: a fixed crash stays fixed, and a seed that stops passing a
// target's checks is seen at once.
#include "fuzzcheck.h"
#include "targets.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QStandardPaths>
#include <QTest>

#include <stdexcept>
#include <string>

using namespace nimbal;

namespace {

// The folder comes from the NIMBAL_FUZZ_DIR macro, a string literal fixed when this file is
// compiled.
QString fuzzDir()
{
    return QStringLiteral(NIMBAL_FUZZ_DIR);
}

// Input folders: fuzz/corpus/<target> (the seeds) and fuzz/regressions/<target> (kept findings).
const QStringList kKinds{QStringLiteral("corpus"), QStringLiteral("regressions")};

// Thrown by the failure handler, so a check failing deep inside a target body unwinds to
// inputPasses, which reports it through QFAIL.
struct CheckFailure : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

// Builds the message as "file:line: what" from the failing check's location.
[[noreturn]] void throwFailure(const char *what, const char *file, int line)
{
    throw CheckFailure(std::string(file) + ':' + std::to_string(line) + ": " + what);
}

} // namespace

class TestFuzzInputs : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        // Installed once for the whole run, before any body executes, so every failed check throws
        // instead of using the default handling.
        fuzz::setFailureHandler(throwFailure);
    }

    void everyFolderNamesATarget()
    {
        for (const QString &kind : kKinds) {
            // Any folder under corpus or regressions whose name matches no target fails, so inputs
            // for a renamed or removed target cannot sit unrun.
            const QStringList folders = QDir(fuzzDir() + u'/' + kind).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
            for (const QString &folder : folders)
                QVERIFY2(fuzz::findTarget(folder.toStdString()), qPrintable(kind + u'/' + folder));
        }
    }

    void everyTargetHasSeeds_data()
    {
        QTest::addColumn<QString>("target");
        for (const fuzz::Target &t : fuzz::targets())
            QTest::newRow(t.name.data()) << QString::fromLatin1(t.name.data(), qsizetype(t.name.size()));
    }

    void everyTargetHasSeeds()
    {
        QFETCH(QString, target);
        const QDir seeds(fuzzDir() + QStringLiteral("/corpus/") + target);
        QVERIFY2(!seeds.entryList(QDir::Files).isEmpty(), qPrintable(seeds.path()));
    }

    void inputPasses_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("path");
        for (const QString &kind : kKinds) {
            QDirIterator it(fuzzDir() + u'/' + kind, QDir::Files, QDirIterator::Subdirectories);
            while (it.hasNext()) {
                const QString path = it.next();
                // The target is the name of the file's own parent folder, so inputs must sit
                // directly in a folder named after their target. The tag joining kind, target and
                // file name keeps rows apart when file names repeat.
                const QString target = QFileInfo(path).dir().dirName();
                const QString tag = kind + u'/' + target + u'/' + QFileInfo(path).fileName();
                QTest::newRow(qPrintable(tag)) << target << path;
            }
        }
    }

    void inputPasses()
    {
        QFETCH(QString, target);
        QFETCH(QString, path);
        const fuzz::Target *t = fuzz::findTarget(target.toStdString());
        QVERIFY2(t, qPrintable(target));
        QFile file(path);
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.errorString()));
        const QByteArray input = file.readAll();
        try {
            // Every body must return 0 for every kept input. A failed check inside it arrives as a
            // CheckFailure and becomes a test failure carrying the check's file and line.
            QCOMPARE(t->body(reinterpret_cast<const uint8_t *>(input.constData()), size_t(input.size())), 0);
        } catch (const CheckFailure &failure) {
            QFAIL(failure.what());
        }
    }
};

QTEST_GUILESS_MAIN(TestFuzzInputs)
#include "tst_fuzz_inputs.moc"
