// The comms window's lookup record: the sensor's name, serial number, host and port edits, the
// navigator's buttons, and the value rules of the ruled lookup fields, applied whichever panel
// changed them.

#include "comms/telemetryform.h"

#include "engine/scanfields.h"
#include "services/prompter.h"
#include "store/cursor.h"
#include "store/lookuprules.h"

#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

namespace nimbal::comms {

namespace f = engine::field;

// Fills the edits from the current lookup record, or blanks and disables them when there is none.
// Navigation follows the 1-based record number: at record 1 of 5 First and Prior are off and Next
// and Last on; with no record both count and position are 0, so all four are off.
void TTelemetryForm::showLookupRecord()
{
    const bool has = LukupTable && LukupTable->hasRecord();
    SensorDBE->setText(has ? LukupTable->text(f::SensorName) : QString());
    SerialNoDBE->setText(has ? LukupTable->text(f::LookupSerialNumber) : QString());
    IPHostDBEdit->setText(has ? LukupTable->text(f::IpHost) : QString());
    // A null port is shown blank; the check is made on the value, not on its text.
    IPPortDBEdit->setText(has && !LukupTable->value(f::IpPort).isNull() ? LukupTable->text(f::IpPort) : QString());
    SensorDBE->setEnabled(has);
    SerialNoDBE->setEnabled(has);
    const int count = has ? LukupTable->recordCount() : 0;
    const int at = has ? LukupTable->recNo() : 0;
    SensorFirstButton->setEnabled(at > 1);
    SensorPriorButton->setEnabled(at > 1);
    SensorNextButton->setEnabled(at < count);
    SensorLastButton->setEnabled(at < count);
    // The ruled fields' values are snapshotted here; applyLookupRules compares against this
    // snapshot to tell which fields another panel changed.
    m_lookupSeen.clear();
    if (has) {
        for (const store::FieldDef &field : LukupTable->definition().fields) {
            if (store::isRuledLookupField(field.name))
                m_lookupSeen.insert(field.name, LukupTable->value(field.name));
        }
    }
}

void TTelemetryForm::LukupDSDataChange()
{
    // Another panel changed the lookup table: the current record's ruled fields are checked, with
    // this handler deaf to the notifications its own corrections cause.
    if (m_lookupRulesBusy || !LukupTable)
        return;
    applyLookupRules();
    showLookupRecord();
    ShowSensor();
}

// Only ruled fields whose value differs from the snapshot count as changed; a field absent from
// the snapshot never does. Each changed field's corrections are computed against the record as
// already corrected, so later rules see earlier fixes, and when two fixes name one field the later
// wins. Nothing is written when no corrections result.
void TTelemetryForm::applyLookupRules()
{
    if (!LukupTable->hasRecord())
        return;
    QVariantMap record;
    QStringList changed;
    for (const store::FieldDef &field : LukupTable->definition().fields) {
        if (!store::isRuledLookupField(field.name))
            continue;
        const QVariant now = LukupTable->value(field.name);
        record.insert(field.name, now);
        if (m_lookupSeen.contains(field.name) && m_lookupSeen.value(field.name) != now)
            changed << field.name;
    }
    QVariantMap corrections;
    for (const QString &field : changed) {
        const QVariantMap fix = store::lookupFieldCorrections(field, record);
        for (auto it = fix.begin(); it != fix.end(); ++it) {
            corrections.insert(it.key(), it.value());
            record.insert(it.key(), it.value());
        }
    }
    if (corrections.isEmpty())
        return;
    // The busy flag makes LukupDSDataChange ignore the notifications this post causes; a failed
    // post is cancelled without a message.
    m_lookupRulesBusy = true;
    if (LukupTable->edit()) {
        for (auto it = corrections.begin(); it != corrections.end(); ++it)
            LukupTable->setValue(it.key(), it.value());
        if (!LukupTable->post())
            LukupTable->cancel();
    }
    m_lookupRulesBusy = false;
}

// Writes one field typed into an edit. Values are compared as text, so "8080" against a stored
// 8080 counts as no change. For a ruled field, the corrections computed from the record with the
// new value go into the same post; a failed post is cancelled and reported.
void TTelemetryForm::postLookupField(const QString &field, const QVariant &value)
{
    if (!LukupTable || !LukupTable->hasRecord() || !m_open)
        return;
    if (LukupTable->value(field).toString() == value.toString())
        return;
    QVariantMap record;
    for (const store::FieldDef &def : LukupTable->definition().fields)
        record.insert(def.name, LukupTable->value(def.name));
    record.insert(field, value);
    QVariantMap changes{{field, value}};
    if (store::isRuledLookupField(field)) {
        const QVariantMap fix = store::lookupFieldCorrections(field, record);
        for (auto it = fix.begin(); it != fix.end(); ++it)
            changes.insert(it.key(), it.value());
    }
    m_lookupRulesBusy = true;
    if (LukupTable->edit()) {
        for (auto it = changes.begin(); it != changes.end(); ++it)
            LukupTable->setValue(it.key(), it.value());
        if (!LukupTable->post()) {
            const QString why = LukupTable->lastError();
            LukupTable->cancel();
            m_prompter.warning(QStringLiteral("Couldn't save %1:\r\n%2").arg(field, why));
        }
    }
    m_lookupRulesBusy = false;
    // The post moved nothing, but the edits must show what was stored.
    showLookupRecord();
    ShowSensor();
}

// Connect is the default button only while the host or port edit has focus and Connect is enabled
// and visible within the comms panel, so Return in those edits means connect.
void TTelemetryForm::ConnectDefault()
{
    const bool editing = IPHostDBEdit->hasFocus() || IPPortDBEdit->hasFocus();
    ConnectButton->setDefault(editing && ConnectButton->isVisibleTo(CommsAllPanel) && ConnectButton->isEnabled());
}

// Return acts only while Connect is default. The typed text is posted first, then the default is
// worked out again, and the connect runs only if Connect is still default after the post.
void TTelemetryForm::ipEditReturnPressed(const QString &field, const QString &text)
{
    if (!ConnectButton->isDefault())
        return;
    postLookupField(field, text);
    ConnectDefault();
    if (ConnectButton->isDefault())
        ConnectButtonClick();
}

} // namespace nimbal::comms
