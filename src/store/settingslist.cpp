#include "store/settingslist.h"

#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>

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
    // Older files were written in the Windows ANSI code page; take UTF-8 when it decodes cleanly.
    auto utf8 = QStringDecoder(QStringDecoder::Utf8);
    QString text = utf8(bytes);
    if (utf8.hasError())
        text = QString::fromLatin1(bytes);
    m_lines = splitLines(text);
    return true;
}

bool SettingsList::save(const QString &path) const
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QByteArray bytes;
    for (const QString &line : m_lines)
        bytes += line.toUtf8() + "\r\n";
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
    list.setLine(kPhoneLine, QStringLiteral("01234567890"));
    list.setLine(kBackupIntervalLine, QStringLiteral("15"));
    list.setLine(kRequiredLine, QString());
    list.setLine(13, QString());
    list.setLine(kModemLine, QStringLiteral("No Modem"));
    return list;
}

int SettingsList::takeSampleNumber()
{
    bool ok = false;
    int number = line(kSampleCounterLine).trimmed().toInt(&ok);
    if (!ok || number < 1)
        number = 1;
    setLine(kSampleCounterLine, QString::number(number + 1));
    return number;
}

int SettingsList::backupIntervalMinutes() const
{
    bool ok = false;
    const int minutes = line(kBackupIntervalLine).trimmed().toInt(&ok);
    return ok ? minutes : 15;
}

} // namespace nimbal::store
