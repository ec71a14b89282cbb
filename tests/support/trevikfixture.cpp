/*
 * Builds Trevik-style CSV text from channel definitions and writes bytes to files, for import
 * tests.
 */
#include "trevikfixture.h"

#include "common/daynumber.h"
#include <QFile>

namespace nimbal::test {

QList<TrevikChannel> standardTrevikChannels()
{
    return {{QStringLiteral("O2797 TSP Conc"), QStringLiteral("ug/m3")},
            {QStringLiteral("O2797 PM10 Conc"), QStringLiteral("ug/m3")},
            {QStringLiteral("O2797 Rel. Humidity"), QStringLiteral("%")}};
}

QByteArray trevikText(const QList<TrevikChannel> &channels, int steps, const QDateTime &first)
{
    // An invalid (default) first falls back to the fixed start time.
    const QDateTime start = first.isValid() ? first : naiveDateTime(QDate(2009, 10, 26), QTime(14, 30));
    QByteArray text = "Date/Time,Channel,Value,Units,Instrument\r\n";
    for (int s = 0; s < steps; ++s) {
        const QByteArray stamp = start.addSecs(60LL * s).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toLatin1();
        for (int c = 0; c < channels.size(); ++c) {
            // Step 1, channel 2 gives (1 + 1) * 10 + 2 = 22, written "22.0". The instrument name
            // is quoted because it contains a comma, and every line ends in CRLF.
            text += stamp + ',' + channels.at(c).label.toUtf8() + ',' + QByteArray::number((s + 1) * 10 + c, 'f', 1)
                    + ',' + channels.at(c).unit.toUtf8() + ",\"Trevik, site 4\"\r\n";
        }
    }
    return text;
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // A short write also counts as a failure.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace nimbal::test
