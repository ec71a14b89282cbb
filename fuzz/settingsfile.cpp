// The settings file Az_names.txt and its backup Bz_names.txt as the start-up check reads them from
// a data folder, and the numbered lines as the program then uses them. Any pair of files either
// gives a complete list (line 12 present, a usable telephone number in line 5) or none at all;
// lines never hold a line break, and writing the list gives the same lines when read again.
//
// Input: byte 0 says which files exist (bit 0 Az_names.txt, bit 1 Bz_names.txt), bytes 1-2 how
// many of the remaining bytes go to Az_names.txt; Bz_names.txt gets the rest.
#include "store/settingsfile.h"
#include "fuzzinput.h"
#include "links/linkfactory.h"
#include "store/datafolder.h"
#include "store/settingslist.h"
#include "targets.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace nimbal::fuzz::settingsfile {

using store::SettingsList;

namespace {

const QTemporaryDir &scratchFolder()
{
    static const QTemporaryDir folder;
    return folder;
}

void place(const QString &path, bool exists, QByteArrayView bytes)
{
    QFile::remove(path);
    if (!exists)
        return;
    QFile file(path);
    FUZZ_CHECK(file.open(QIODevice::WriteOnly));
    FUZZ_CHECK(file.write(bytes.data(), bytes.size()) == bytes.size());
}

void checkLines(const SettingsList &list)
{
    for (const QString &line : list.lines())
        FUZZ_CHECK(!line.contains(u'\r') && !line.contains(u'\n'));
    // What save() writes reads back as the same lines.
    FUZZ_CHECK(SettingsList::fromBytes(list.toBytes()).lines() == list.lines());
}

void checkUse(SettingsList settings, quint8 highestSample)
{
    QString error;
    const std::optional<links::LinkRequest> request = links::linkRequestFrom(settings, &error);
    FUZZ_CHECK(request.has_value() != !error.isEmpty());
    if (request && request->kind != links::LinkRequest::Kind::Internet)
        FUZZ_CHECK(request->portNumber >= 1);
    (void)settings.backupIntervalMinutes();

    const qint64 atLeast = qint64(highestSample) + 1;
    const SettingsList::SampleNumber taken = settings.takeSampleNumber(atLeast);
    FUZZ_CHECK(taken.number >= atLeast);
    // Results handles hold the number in 14 digits.
    FUZZ_CHECK(QString::number(taken.number).size() <= 14);
    FUZZ_CHECK(settings.line(SettingsList::kSampleCounterLine) == QString::number(taken.number + 1));
    // Once that sample is filed, the next number is a new one.
    const SettingsList::SampleNumber next = settings.takeSampleNumber(taken.number + 1);
    FUZZ_CHECK(next.number > taken.number);
    checkLines(settings);
}

} // namespace

int fuzzOne(const uint8_t *data, size_t size)
{
    FuzzInput in(data, size);
    const uint8_t which = in.byte();
    const quint16 primaryLength = in.word();
    const QByteArrayView primary = in.take(primaryLength);
    const QByteArrayView backup = in.rest();

    checkLines(SettingsList::fromBytes(primary));
    checkLines(SettingsList::fromBytes(backup));

    FUZZ_CHECK(scratchFolder().isValid());
    const store::DataFolder folder(scratchFolder().path());
    place(folder.settingsFile(), which & 1, primary);
    place(folder.settingsBackupFile(), which & 2, backup);

    const std::optional<SettingsList> settings = store::loadStartupSettings(folder);
    if (!settings)
        return 0;
    FUZZ_CHECK(settings->isComplete());
    FUZZ_CHECK(settings->line(SettingsList::kPhoneLine).size() >= 6);
    checkUse(*settings, which);
    return 0;
}

} // namespace nimbal::fuzz::settingsfile
