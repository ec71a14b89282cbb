/*
 * Reads and writes per-user values in QSettings, opening one settings object per call under the
 * organisation and application names from version.h. The name() overloads map each enum member to
 * a fixed key. Readers fall back to the caller's controlDefault when the key is absent or its
 * stored text does not convert. Each setter syncs at once, so the value is in storage before the
 * next settings object reads it.
 */
#include "services/registryvalues.h"

#include "services/version.h"

#include <QSettings>

#include <optional>

namespace nimbal::services {

namespace {

QSettings userSettings()
{
    // Named explicitly so that the values land in the same place whatever the application object
    // was called (tools and tests link this too).
    return QSettings(QSettings::UserScope, QLatin1String(kOrganisationName), QLatin1String(kApplicationName));
}

// Accepts a real bool, or the texts true, false, 1 and 0 in any case and with surrounding spaces.
// Anything else, such as "yes", gives nothing, so the caller keeps its default.
std::optional<bool> toBool(const QVariant &v)
{
    if (v.typeId() == QMetaType::Bool)
        return v.toBool();
    // Values read back from the settings file come as text.
    const QString text = v.toString().trimmed().toLower();
    if (text == u"true" || text == u"1")
        return true;
    if (text == u"false" || text == u"0")
        return false;
    return std::nullopt;
}

// A stored " 42 " reads as 42; "4x" fails the conversion and gives nothing.
std::optional<int> toInt(const QVariant &v)
{
    if (v.typeId() == QMetaType::Int)
        return v.toInt();
    bool ok = false;
    const int n = v.toString().trimmed().toInt(&ok);
    return ok ? std::optional<int>(n) : std::nullopt;
}

} // namespace

// The returned text is the settings key itself; changing it would leave values already stored
// under the old key unread.
QString RegistryValues::name(Flag flag)
{
    switch (flag) {
    case Flag::ReloadConfig:
        return QStringLiteral("ReloadConfig");
    case Flag::LookForDevices:
        return QStringLiteral("LookForDevices");
    case Flag::PromptForModem:
        return QStringLiteral("PromptForModem");
    case Flag::InternetConnect:
        return QStringLiteral("InternetConnect");
    case Flag::StartupConnect:
        return QStringLiteral("StartupConnect");
    case Flag::EnableResultsOutput:
        return QStringLiteral("EnableResultsOutput");
    }
    // Reached only for a value outside the enum, which then gets an empty key.
    return {};
}

QString RegistryValues::name(Number number)
{
    switch (number) {
    case Number::ResultsOutputPort:
        return QStringLiteral("ResultsOutputPort");
    }
    return {};
}

QString RegistryValues::name(Text text)
{
    switch (text) {
    case Text::ModemInit:
        return QStringLiteral("ModemInit");
    }
    return {};
}

// Text values are not type-checked: whatever is stored is returned in its string form.
QString RegistryValues::value(Text text, const QString &controlDefault) const
{
    const QVariant v = userSettings().value(name(text));
    return v.isValid() ? v.toString() : controlDefault;
}

void RegistryValues::setValue(Text text, const QString &value)
{
    QSettings settings = userSettings();
    settings.setValue(name(text), value);
    // sync writes the change to permanent storage now instead of at some later moment.
    settings.sync();
}

// True for any stored key, even one whose value would not convert, so exists can be true while
// value returns the default.
bool RegistryValues::exists(Flag flag) const
{
    return userSettings().contains(name(flag));
}
bool RegistryValues::exists(Number number) const
{
    return userSettings().contains(name(number));
}

bool RegistryValues::value(Flag flag, bool controlDefault) const
{
    const QVariant v = userSettings().value(name(flag));
    if (!v.isValid())
        return controlDefault;
    return toBool(v).value_or(controlDefault);
}

int RegistryValues::value(Number number, int controlDefault) const
{
    const QVariant v = userSettings().value(name(number));
    if (!v.isValid())
        return controlDefault;
    return toInt(v).value_or(controlDefault);
}

void RegistryValues::setValue(Flag flag, bool on)
{
    QSettings settings = userSettings();
    settings.setValue(name(flag), on);
    settings.sync();
}

void RegistryValues::setValue(Number number, int value)
{
    QSettings settings = userSettings();
    settings.setValue(name(number), value);
    settings.sync();
}

} // namespace nimbal::services
