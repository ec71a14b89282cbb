#include "store/settingslist.h"

#include "common/legacytext.h"

#include <QFile>
#include <QSaveFile>

#include <algorithm>

namespace nimbal::store {

QStringList splitLines(const QString &text)
{
    QStringList lines;
    qsizetype start = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c != u'\r' && c != u'\n')
            continue;
        lines << text.mid(start, i - start);
        if (c == u'\r' && i + 1 < n && text.at(i + 1) == u'\n')
            ++i;
        start = i + 1;
    }
    if (start < n)
        lines << text.mid(start);
    return lines;
}

bool SettingsList::load(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return false;
    *this = fromBytes(bytes);
    return true;
}

SettingsList SettingsList::fromBytes(QByteArrayView bytes)
{
    return SettingsList(splitLines(utf8OrLatin1(bytes)));
}

QByteArray SettingsList::toBytes() const
{
    QByteArray bytes;
    for (const QString &line : m_lines)
        bytes += line.toUtf8() + "\r\n";
    return bytes;
}

bool SettingsList::save(const QString &path) const
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QByteArray bytes = toBytes();
    if (file.write(bytes) != bytes.size())
        return false;
    return file.commit();
}

void SettingsList::setLine(int n, const QString &text)
{
    if (n < 0)
        return;
    while (m_lines.size() <= n)
        m_lines << QString();
    m_lines[n] = text;
}

SettingsList SettingsList::defaults()
{
    SettingsList list;
    list.setLine(0, QStringLiteral("Nimbal settings"));
    list.setLine(kSampleCounterLine, QStringLiteral("1"));
    list.setLine(kLinkSpeedLine, QStringLiteral("1"));
    list.setLine(kPortLine, QStringLiteral("1"));
    list.setLine(kWindMasterLine, QString());
    list.setLine(kPhoneLine, QLatin1String(kDefaultPhoneNumber));
    list.setLine(kBackupIntervalLine, QStringLiteral("15"));
    list.setLine(kRequiredLine, QString());
    list.setLine(13, QString());
    list.setLine(kModemLine, QStringLiteral("No Modem"));
    return list;
}

SettingsList::SampleNumber SettingsList::takeSampleNumber(qint64 atLeast)
{
    SampleNumber taken;
    taken.lineWas = line(kSampleCounterLine);
    bool ok = false;
    const qint64 stored = taken.lineWas.trimmed().toLongLong(&ok);
    // Results handles are "T" or "U" + the number in 15 characters, so anything with more than
    // 14 digits has wrapped or was never a counter.
    const bool usable = ok && stored >= 1 && stored <= kLargestSampleNumber;
    // A floor past the largest number is held just above it, so that number + 1 cannot overflow.
    const qint64 floor = std::clamp<qint64>(atLeast, 1, kLargestSampleNumber + 1);
    taken.number = std::max<qint64>(usable ? stored : 1, floor);
    taken.corrected = !usable || stored < floor;
    // One past the largest is written as it is: the next take finds it unusable and the caller
    // that looks at the sample table finds the numbers used up.
    setLine(kSampleCounterLine, QString::number(taken.number + 1));
    return taken;
}

void SettingsList::giveBackSampleNumber(const SampleNumber &taken)
{
    if (line(kSampleCounterLine) == QString::number(taken.number + 1))
        setLine(kSampleCounterLine, taken.lineWas);
}

int SettingsList::backupIntervalMinutes() const
{
    bool ok = false;
    const int minutes = line(kBackupIntervalLine).trimmed().toInt(&ok);
    return ok ? minutes : 15;
}

} // namespace nimbal::store
