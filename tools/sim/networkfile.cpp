/*
 * Reads a JSON network description into sensor profiles, or into one error message naming the file
 * and the path of the first bad field. Reader checks one field at a time: each helper accepts an
 * absent key and leaves the value already in the profile unchanged, so a sensor is built from the
 * template it names and the file only overrides that template. When a check fails, the helper
 * records "path: problem" for the first failure only and returns false, so the chains joined with
 * && stop at it. parseNetwork walks the sensors list, refuses repeated addresses and returns no
 * sensors at all once anything fails. loadNetworkFile adds file reading around it, and
 * networkFileHelp gives the accepted format as text.
 */
#include "networkfile.h"

#include "airmodel.h"
#include "configmemory.h"
#include "defaultnetwork.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <cmath>

namespace nimbal::sim {

namespace {

// Limit on the total time covered by the stored samples of one sensor, checked at the end of
// sensor().
constexpr qint64 kMaxStoredDays = 31;

// Reads one JSON object into a profile, remembering the path of the field it is on so that the
// first problem can be reported with it.
class Reader
{
public:
    QString error;

    // Later failures leave the first message in place, so the report points at the field where
    // reading stopped.
    bool fail(const QString &path, const QString &problem)
    {
        if (error.isEmpty())
            error = path + QStringLiteral(": ") + problem;
        return false;
    }

    // Length is counted in QString characters; the limit is 16 unless the caller gives another.
    bool text(const QJsonObject &o, const QString &key, const QString &path, QString &out, int maxLength = 16)
    {
        if (!o.contains(key))
            return true;
        const QJsonValue v = o.value(key);
        if (!v.isString())
            return fail(path + u'.' + key, QStringLiteral("must be a text"));
        if (v.toString().size() > maxLength)
            return fail(path + u'.' + key, QStringLiteral("must be at most %1 characters").arg(maxLength));
        out = v.toString();
        return true;
    }

    bool integer(const QJsonObject &o, const QString &key, const QString &path, int &out, int low, int high)
    {
        if (!o.contains(key))
            return true;
        const QJsonValue v = o.value(key);
        const double d = v.toDouble();
        if (!v.isDouble() || d != std::floor(d) || d < low || d > high)
            return fail(path + u'.' + key, QStringLiteral("must be a whole number from %1 to %2").arg(low).arg(high));
        out = int(d);
        return true;
    }

    // With width above 0 the value must also satisfy fixedReal at that width; a width of 0 checks
    // only that the number is finite.
    bool real(const QJsonObject &o, const QString &key, const QString &path, double &out, int width)
    {
        if (!o.contains(key))
            return true;
        const QJsonValue v = o.value(key);
        if (!v.isDouble() || !std::isfinite(v.toDouble()))
            return fail(path + u'.' + key, QStringLiteral("must be a number"));
        if (width > 0 && !fixedReal(v.toDouble(), width))
            return fail(path + u'.' + key, QStringLiteral("does not fit in %1 characters").arg(width));
        out = v.toDouble();
        return true;
    }

    bool boolean(const QJsonObject &o, const QString &key, const QString &path, bool &out)
    {
        if (!o.contains(key))
            return true;
        if (!o.value(key).isBool())
            return fail(path + u'.' + key, QStringLiteral("must be true or false"));
        out = o.value(key).toBool();
        return true;
    }

    bool dateTime(const QJsonObject &o, const QString &key, const QString &path, QDateTime &out)
    {
        if (!o.contains(key))
            return true;
        // A value that is not a string reads as an empty string, which gives an invalid date-time
        // and so the same refusal.
        const QDateTime t = QDateTime::fromString(o.value(key).toString(), Qt::ISODate);
        // Instrument dates carry a two-digit year read as 1990-2089.
        if (!t.isValid() || t.date().year() < 1990 || t.date().year() > 2089)
            return fail(path + u'.' + key, QStringLiteral("must be a date-time yyyy-MM-ddTHH:mm:ss from 1990 to 2089"));
        out = t;
        return true;
    }

    // An array of at most `size` entries; `each` reads entry i.
    template<typename Each>
    bool array(const QJsonObject &o, const QString &key, const QString &path, int size, Each each)
    {
        if (!o.contains(key))
            return true;
        const QJsonValue v = o.value(key);
        // More entries than size are refused. Fewer entries overwrite only the first slots, so the
        // template's later entries stay.
        if (!v.isArray() || v.toArray().size() > size)
            return fail(path + u'.' + key, QStringLiteral("must be a list of at most %1 entries").arg(size));
        const QJsonArray a = v.toArray();
        for (int i = 0; i < a.size(); ++i) {
            // Each entry gets its own path, such as "sensors[0].channels[2]", and its index.
            if (!each(a.at(i), QStringLiteral("%1.%2[%3]").arg(path, key).arg(i), i))
                return false;
        }
        return true;
    }

    // N comes from the destination array, so flagNames takes up to 16 texts and controlNames up to
    // 8, each at most 16 characters.
    template<size_t N>
    bool texts(const QJsonObject &o, const QString &key, const QString &path, std::array<QString, N> &out)
    {
        return array(o, key, path, int(N), [&](const QJsonValue &v, const QString &p, int i) {
            if (!v.isString() || v.toString().size() > 16)
                return fail(p, QStringLiteral("must be a text of at most 16 characters"));
            out[i] = v.toString();
            return true;
        });
    }

    template<size_t N>
    bool booleans(const QJsonObject &o, const QString &key, const QString &path, std::array<bool, N> &out)
    {
        return array(o, key, path, int(N), [&](const QJsonValue &v, const QString &p, int i) {
            if (!v.isBool())
                return fail(p, QStringLiteral("must be true or false"));
            out[i] = v.toBool();
            return true;
        });
    }

    bool object(const QJsonValue &v, const QString &path, QJsonObject &out)
    {
        if (!v.isObject())
            return fail(path, QStringLiteral("must be an object"));
        out = v.toObject();
        return true;
    }

    // The fields override the channel the template already holds. The source check runs even when
    // "source" is absent, so the value kept from the template must also pass.
    bool channel(const QJsonValue &v, const QString &path, ChannelProfile &c)
    {
        QJsonObject o;
        if (!object(v, path, o))
            return false;
        if (!(text(o, QStringLiteral("name"), path, c.name) && text(o, QStringLiteral("units"), path, c.units)
              && text(o, QStringLiteral("altUnits"), path, c.altUnits)
              && real(o, QStringLiteral("scale"), path, c.scale, 8)
              && real(o, QStringLiteral("altScale"), path, c.altScale, 8)
              && real(o, QStringLiteral("offset"), path, c.offset, 8)
              && text(o, QStringLiteral("source"), path, c.source)
              && real(o, QStringLiteral("sourceScale"), path, c.sourceScale, 0)
              && boolean(o, QStringLiteral("enabled"), path, c.enabled)
              && boolean(o, QStringLiteral("altSelected"), path, c.altSelected)))
            return false;
        if (!AirModel::knownQuantity(c.source))
            return fail(path + QStringLiteral(".source"),
                        QStringLiteral(
                            "must be one of tsp, pm10, pm2.5, pm1, windspeed, winddir, temperature, humidity"));
        // Written as a negated test, so that any value not above 0 fails.
        if (!(c.sourceScale > 0))
            return fail(path + QStringLiteral(".sourceScale"), QStringLiteral("must be above 0"));
        return true;
    }

    // Here scale and offset must fit 7 characters, not the 8 that channels allow.
    bool status(const QJsonValue &v, const QString &path, StatusProfile &s)
    {
        QJsonObject o;
        return object(v, path, o) && text(o, QStringLiteral("name"), path, s.name)
               && text(o, QStringLiteral("picture"), path, s.picture)
               && real(o, QStringLiteral("scale"), path, s.scale, 7)
               && real(o, QStringLiteral("offset"), path, s.offset, 7)
               && real(o, QStringLiteral("value"), path, s.value, 0)
               && real(o, QStringLiteral("wobble"), path, s.wobble, 0);
    }

    bool stored(const QJsonValue &v, const QString &path, StoredSampleProfile &s)
    {
        QJsonObject o;
        if (!object(v, path, o))
            return false;
        // Unlike every other field, start must be present; the rest fall back to the defaults of
        // StoredSampleProfile.
        if (!o.contains(QStringLiteral("start")))
            return fail(path + QStringLiteral(".start"), QStringLiteral("is missing"));
        return dateTime(o, QStringLiteral("start"), path, s.start)
               && integer(o, QStringLiteral("rows"), path, s.rows, 0, 16000)
               && integer(o, QStringLiteral("timeStep"), path, s.timeStep, 1, 255)
               && boolean(o, QStringLiteral("secondsInterval"), path, s.secondsInterval)
               && text(o, QStringLiteral("location"), path, s.location)
               && text(o, QStringLiteral("operator"), path, s.operatorText)
               && integer(o, QStringLiteral("lastRowValues"), path, s.lastRowValues, 0, kChannelCount - 1)
               && boolean(o, QStringLiteral("unreadableHeader"), path, s.unreadableHeader);
    }

    bool sensor(const QJsonValue &v, const QString &path, SensorProfile &p)
    {
        QJsonObject o;
        if (!object(v, path, o))
            return false;
        // A non-string address reads as an empty string, so it fails the length test with the same
        // message.
        const QJsonValue address = o.value(QStringLiteral("address"));
        const QString a = address.toString();
        if (!address.isString() || a.size() != 5)
            return fail(path + QStringLiteral(".address"), QStringLiteral("must be a text of exactly 5 characters"));
        for (QChar c : a) {
            // Only printable ASCII is allowed, without the space, '!' or ':'.
            if (c.unicode() <= 0x20 || c.unicode() >= 0x7F || c == u'!' || c == u':')
                return fail(path + QStringLiteral(".address"),
                            QStringLiteral("must be printable characters other than ! and :"));
        }
        QString kind = QStringLiteral("dust-weather");
        if (!text(o, QStringLiteral("template"), path, kind))
            return false;
        // The whole profile is replaced by the chosen template for this address; every field read
        // after this overrides it.
        if (kind == u"dust-weather")
            p = dustAndWeatherProfile(a.toLatin1());
        else if (kind == u"dust")
            p = dustProfile(a.toLatin1());
        else
            return fail(path + QStringLiteral(".template"), QStringLiteral("must be dust-weather or dust"));

        // Only bits 12-15 of configFlags are exposed: they are read as 0-15 and shifted back, so 5
        // becomes 0x5000 and the low twelve bits are always zero.
        int configFlags = p.configFlags >> 12;
        // Fields are written into p as they pass, in this order, and the chain stops at the first
        // failure.
        const bool ok =
            text(o, QStringLiteral("sensorName"), path, p.sensorName)
            && text(o, QStringLiteral("software"), path, p.software)
            && text(o, QStringLiteral("spare1"), path, p.spare1) && text(o, QStringLiteral("spare2"), path, p.spare2)
            && text(o, QStringLiteral("location"), path, p.location)
            && text(o, QStringLiteral("operator"), path, p.operatorText)
            && text(o, QStringLiteral("alarmBlock"), path, p.alarmBlock)
            && integer(o, QStringLiteral("timeStep"), path, p.timeStep, 1, 255)
            && boolean(o, QStringLiteral("secondsInterval"), path, p.secondsInterval)
            && integer(o, QStringLiteral("mode"), path, p.modeDigit, 0, 2)
            && integer(o, QStringLiteral("errorByte"), path, p.errorByte, 0, 255)
            && integer(o, QStringLiteral("configFlags"), path, configFlags, 0, 15)
            && dateTime(o, QStringLiteral("serviced"), path, p.serviced)
            && boolean(o, QStringLiteral("sampling"), path, p.sampling)
            && texts(o, QStringLiteral("flagNames"), path, p.flagNames)
            && texts(o, QStringLiteral("controlNames"), path, p.controlNames)
            && texts(o, QStringLiteral("errorNames"), path, p.errorNames)
            && booleans(o, QStringLiteral("alarmFactors"), path, p.alarmFactor)
            && booleans(o, QStringLiteral("calibrationFactors"), path, p.calibrationFactor)
            && array(o, QStringLiteral("calibration"), path, 4,
                     [&](const QJsonValue &c, const QString &cp, int i) {
                         // Each calibration entry is a factor times 100, as a whole number.
                         const double d = c.toDouble();
                         if (!c.isDouble() || d != std::floor(d) || d < 0 || d > 9999)
                             return fail(cp, QStringLiteral("must be a whole number from 0 to 9999 (factor x 100)"));
                         p.calibration[i] = int(d);
                         return true;
                     })
            && array(o, QStringLiteral("channels"), path, kChannelCount,
                     [&](const QJsonValue &c, const QString &cp, int i) { return channel(c, cp, p.channels[i]); })
            && array(o, QStringLiteral("status"), path, kStatusCount,
                     [&](const QJsonValue &s, const QString &sp, int i) { return status(s, sp, p.status[i]); })
            && array(o, QStringLiteral("storedSamples"), path, 0x70, [&](const QJsonValue &s, const QString &sp, int) {
                   // Samples are appended to whatever storedSamples the template already holds,
                   // and they count toward the 0x70 limit only through the array check.
                   StoredSampleProfile sample;
                   if (!stored(s, sp, sample))
                       return false;
                   p.storedSamples.push_back(sample);
                   return true;
               });
        p.configFlags = quint16(configFlags << 12);
        if (!ok)
            return false;
        // The air of every stored row is modelled in ten-second steps when the sensor is built,
        // so a year of long intervals would keep the simulator busy for minutes before it answers.
        qint64 seconds = 0;
        // Each sample covers rows times timeStep, in seconds or minutes. For example, 4000 rows at
        // 15 minutes is 3,600,000 s; that is more than 31 × 86400 = 2,678,400 s, so it is refused.
        for (const StoredSampleProfile &sample : p.storedSamples)
            seconds += qint64(sample.rows) * sample.timeStep * (sample.secondsInterval ? 1 : 60);
        if (seconds > kMaxStoredDays * 86400)
            return fail(path + QStringLiteral(".storedSamples"),
                        QStringLiteral("must together cover at most %1 days (rows x timeStep)").arg(kMaxStoredDays));
        return true;
    }
};

} // namespace

// refuse clears any sensors already read and puts the file name before the problem, so a failed
// load never returns part of a network.
NetworkLoad parseNetwork(const QByteArray &json, const QString &fileName)
{
    NetworkLoad load;
    const auto refuse = [&](const QString &problem) {
        load.sensors.clear();
        load.error = fileName + QStringLiteral(": ") + problem;
        return load;
    };
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return refuse(
            QStringLiteral("not valid JSON at offset %1: %2").arg(parseError.offset).arg(parseError.errorString()));
    // doc.object() gives an empty object for a document that is not an object, so "sensors" is
    // then missing and the same message is returned.
    const QJsonValue sensors = doc.object().value(QStringLiteral("sensors"));
    if (!doc.isObject() || !sensors.isArray() || sensors.toArray().isEmpty())
        return refuse(QStringLiteral("sensors: must be a list of at least one sensor"));

    Reader reader;
    // Addresses are compared byte for byte. The second "AB123" is refused at its own path, for
    // example "sensors[3].address: AB123 is used twice".
    QSet<QByteArray> addresses;
    const QJsonArray list = sensors.toArray();
    for (int i = 0; i < list.size(); ++i) {
        const QString path = QStringLiteral("sensors[%1]").arg(i);
        SensorProfile profile;
        if (!reader.sensor(list.at(i), path, profile))
            return refuse(reader.error);
        if (addresses.contains(profile.address))
            return refuse(path + QStringLiteral(".address: ") + QString::fromLatin1(profile.address)
                          + QStringLiteral(" is used twice"));
        addresses.insert(profile.address);
        load.sensors.push_back(profile);
    }
    return load;
}

// The path doubles as the file name in every message from parseNetwork.
NetworkLoad loadNetworkFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        NetworkLoad load;
        load.error = path + QStringLiteral(": cannot be read: ") + file.errorString();
        return load;
    }
    return parseNetwork(file.readAll(), path);
}

// Text only; it must be kept in step with the checks in Reader by hand.
QString networkFileHelp()
{
    return QStringLiteral(
        "Network file (JSON): {\"sensors\": [ {...}, ... ]}, one object per sensor:\n"
        "  address             5 characters (required)\n"
        "  template            \"dust-weather\" (default) or \"dust\"; the fields below override it\n"
        "  sensorName, software, spare1, spare2, location, operator   texts of up to 16 characters\n"
        "  alarmBlock          16 characters (four 4-digit numbers x 100)\n"
        "  calibration         up to 4 whole numbers 0-9999 (factor x 100)\n"
        "  timeStep            storage interval 1-255; secondsInterval true/false\n"
        "  mode                0 environmental, 1 workplace, 2 difference\n"
        "  errorByte           0-255 (error bit 3 is also set while the memory is full)\n"
        "  configFlags         0-15 (Flags16 bits 12-15)\n"
        "  serviced            yyyy-MM-ddTHH:mm:ss\n"
        "  sampling            true to be sampling from the start\n"
        "  flagNames (16), controlNames (8), errorNames (8)      lists of texts\n"
        "  alarmFactors (4), calibrationFactors (4)              lists of true/false\n"
        "  channels            up to 8 objects: name, units, altUnits (16 characters: 8 picture + 8 unit),\n"
        "                      scale, altScale, offset (fit 8 characters), source (tsp, pm10, pm2.5,\n"
        "                      pm1, windspeed, winddir, temperature, humidity or empty),\n"
        "                      sourceScale (source units per raw count), enabled, altSelected\n"
        "  status              up to 4 objects: name, picture, scale, offset (fit 7 characters),\n"
        "                      value, wobble\n"
        "  storedSamples       objects: start (required), rows (0-16000, as many as fit in memory;\n"
        "                      0 = stopped before its first row), timeStep, secondsInterval,\n"
        "                      location, operator, lastRowValues (0-7: values in a last row cut\n"
        "                      short; 0 = whole), unreadableHeader (true: the header's service date\n"
        "                      holds no digits, as in a damaged memory); the samples of a sensor\n"
        "                      together cover at most 31 days\n");
}

} // namespace nimbal::sim
