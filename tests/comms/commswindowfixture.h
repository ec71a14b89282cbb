#pragma once

#include "comms/telemetryform.h"
#include "engine/telemetryengine.h"
#include "links/linkfactory.h"
#include "links/portmap.h"
#include "links/seriallink.h"
#include "scriptedprompter.h"
#include "shell/controlpanelform.h"
#include "store/cursor.h"
#include "store/settingslist.h"
#include "store/tables.h"
#include "testdatafolder.h"

#include "../protocol/pseudoterminal.h"

#include <QTest>

#include <memory>

namespace nimbal::test {

// A comms window open on a pseudo-terminal that nobody answers, with the engine's timers off:
// the tests write scan records themselves and look at what the window shows.
struct CommsWindowFixture
{
    static constexpr int kPort = 7;

    TestDataFolder data;
    ScriptedPrompter prompter;
    PseudoTerminal pty;
    std::unique_ptr<shell::TControlPanelForm> window;
    std::unique_ptr<comms::TTelemetryForm> form;

    // Sensors to add before comms open: handle, name, serial number, mode.
    struct Sensor
    {
        QString handle, name, serial, mode;
    };

    explicit CommsWindowFixture(const QList<Sensor> &sensors = {{QStringLiteral("B0042a"),
                                                                 QStringLiteral("Quarry east"), QStringLiteral("4711"),
                                                                 QStringLiteral("Direct")}},
                                bool internet = false)
    {
        store::Cursor lookup(data.store(), store::tables::Lookup);
        if (!lookup.open())
            return;
        for (const Sensor &s : sensors) {
            lookup.append();
            lookup.setValue(QStringLiteral("Sensor Handle"), s.handle);
            lookup.setValue(QStringLiteral("Sensor Name"), s.name);
            lookup.setValue(QStringLiteral("Serial Number"), s.serial);
            lookup.setValue(QStringLiteral("Mode"), s.mode);
            lookup.setValue(QStringLiteral("Port"), QStringLiteral("COM7"));
            if (!lookup.post())
                return;
        }
        lookup.close();

        store::SettingsList settings = store::SettingsList::defaults();
        // Internet mode is what line 3 says; the pseudo-terminal still stands in for the link.
        settings.setLine(store::SettingsList::kPortLine,
                         internet ? QString::number(store::SettingsList::kInternetPort) : QString::number(kPort));
        settings.setLine(store::SettingsList::kLinkSpeedLine, QStringLiteral("1"));
        window = std::make_unique<shell::TControlPanelForm>(data.folder(), settings, prompter);
        form = std::make_unique<comms::TTelemetryForm>(*window, data.store());
        form->engine().setTimersEnabled(false);
        const links::PortMap ports({{kPort, pty.slavePath()}}, {});
        QString error;
        const std::optional<links::LinkRequest> request = links::linkRequestFrom(settings, &error);
        // Internet mode has no link of its own yet; the pseudo-terminal's serial link stands in.
        opened = request
                 && form->commsStart(
                     std::make_unique<links::SerialLink>(links::SerialLinkSettings{request->baud, kPort}, ports),
                     *request, &error);
        openError = error;
        if (opened) {
            window->setCommsOpen(true);
            // The data folder's null sensor sorts first; the tests look at their own.
            if (!sensors.isEmpty())
                form->showSensorWithHandle(sensors.first().handle);
        }
    }

    ~CommsWindowFixture()
    {
        form.reset();
        window.reset();
    }

    bool opened = false;
    QString openError;

    template<typename T = QWidget>
    T *child(const QString &name) const
    {
        return form->findChild<T *>(name);
    }

    // Shown as far as the window is concerned: neither it nor any parent up to the panel is hidden.
    bool shown(const QString &name) const
    {
        QWidget *w = child(name);
        return w && w->isVisibleTo(form->CommsAllPanel);
    }
    bool enabled(const QString &name) const
    {
        QWidget *w = child(name);
        return w && w->isEnabled();
    }

    // Writes the live record of the selected sensor (creating it when missing) as another cursor
    // would, so that the window hears about it through the table's change notification.
    bool writeLive(const QVariantMap &fields, const QString &handle = QStringLiteral("B0042aV"))
    {
        store::Cursor scan(data.store(), store::tables::Scan);
        if (!scan.open())
            return false;
        if (scan.findKey(handle)) {
            if (!scan.edit())
                return false;
        } else {
            scan.append();
            scan.setValue(QStringLiteral("Sensor Handle"), handle);
        }
        for (auto it = fields.begin(); it != fields.end(); ++it)
            scan.setValue(it.key(), it.value());
        return scan.post();
    }

    QVariant liveValue(const QString &field, const QString &handle = QStringLiteral("B0042aV"))
    {
        store::Cursor scan(data.store(), store::tables::Scan);
        if (!scan.open() || !scan.findKey(handle))
            return {};
        return scan.value(field);
    }
    bool liveExists(const QString &handle = QStringLiteral("B0042aV"))
    {
        store::Cursor scan(data.store(), store::tables::Scan);
        return scan.open() && scan.findKey(handle);
    }
};

} // namespace nimbal::test
