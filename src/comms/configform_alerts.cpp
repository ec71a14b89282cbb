// The configuration editor's alert settings: the lookup record's alert fields with their value
// rules (the store's one rule function), the enabling rules, the trigger colouring and key
// filter, the two Test now buttons and the check before closing.

#include "comms/configform.h"

#include "alerts/alertrequests.h"
#include "alerts/mailthread.h"
#include "alerts/settingsfiles.h"
#include "alerts/smsservice.h"
#include "comms/alertclosecheck.h"
#include "engine/telemetryengine.h"
#include "services/prompter.h"
#include "services/version.h"
#include "store/cursor.h"
#include "store/lookuprules.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>

namespace nimbal::comms {

// Log category for the editor's warnings; the test-mail outcome handler also hands it to the
// engine's failure log.
Q_LOGGING_CATEGORY(lcConfigForm, "nimbal.comms.config")

namespace {

// Field names of the lookup record's alert settings. The same strings are the values in
// m_lookupFields and are named in the save warnings.
const QString kEmailAlerting = QStringLiteral("Email Alerting");
const QString kEmailAddresses = QStringLiteral("Email Addresses");
const QString kEmailMessage = QStringLiteral("Email Message");
const QString kSmsAlerting = QStringLiteral("SMS Alerting");
const QString kSmsNumbers = QStringLiteral("SMS Numbers");
const QString kSmsMessage = QStringLiteral("SMS Message");
const QString kSmsPeriod = QStringLiteral("SMS Period");
const QString kContactPeriod = QStringLiteral("Contact Period");
// The SMS message memo's limit; its textChanged handler cuts longer text back to this many
// characters.
constexpr int kSmsMessageLength = 160;
// The Test now caption, and the caption CaptionWhile shows while a test handler runs.
const QString kTestCaption = QStringLiteral("Test now");
const QString kSendingCaption = QStringLiteral("Sending..");

// The periods are whole minutes: a text that is neither empty (the rules' default) nor a whole
// number would be stored as no value at all, which reads as 0 and switches contact alerts off.
bool isWholeMinutesField(const QString &field)
{
    // Only these two fields get the whole-number check in postLookupEdit; the trigger thresholds
    // go to the rules as typed.
    return field == kContactPeriod || field == kSmsPeriod;
}

// Accepts empty or whitespace-only text, and text that toInt parses after trimming: " 15 " passes,
// while "1.5" and "15m" fail.
bool isWholeNumberOrEmpty(const QString &text)
{
    const QString t = text.trimmed();
    // Empty text is accepted without parsing; toInt is only asked when something is left after
    // trimming.
    bool ok = t.isEmpty();
    if (!ok)
        (void)t.toInt(&ok);
    return ok;
}

// What an edit holds as the record's value: empty is no value at all, so the rules see it.
QVariant valueOfText(const QString &text)
{
    // Only exactly empty text becomes a null variant; a text of spaces stays a string.
    return text.isEmpty() ? QVariant() : QVariant(text);
}

// Whether a post would change the stored value. The ruled fields are numbers and compare as
// numbers ("15" is "15.0"); every other field, the number lists included, compares as text.
bool sameValue(const QString &field, const QVariant &stored, const QVariant &wanted)
{
    // A null on either side equals only another null, so clearing a field or filling an empty one
    // always counts as a change.
    if (stored.isNull() || wanted.isNull())
        return stored.isNull() == wanted.isNull();
    // For ruled fields, stored "15" and wanted "15.0" both parse to 15 and count as equal, so
    // nothing is posted. If either side fails to parse, the text comparison below decides.
    if (store::isRuledLookupField(field)) {
        bool a = false, b = false;
        const double x = stored.toString().toDouble(&a);
        const double y = wanted.toString().toDouble(&b);
        if (a && b)
            return x == y;
    }
    // As text, "15" and "15.0" differ, so for unruled fields such a retype is posted.
    return stored.toString() == wanted.toString();
}

// The restorer of a button caption, however the handler ends.
struct CaptionWhile
{
    // The button is not owned; the guard is only made as a local of a handler whose form owns the
    // button.
    QPushButton *button;
    CaptionWhile(QPushButton *b)
        : button(b)
    {
        button->setText(kSendingCaption);
    }
    ~CaptionWhile() { button->setText(kTestCaption); }
};

} // namespace

// Boxes post on click, line edits on editingFinished, and memos on focus out through the event
// filter. This must run before showLookupRecord, which fills only the controls recorded in
// m_lookupFields.
void TConfigForm::buildAlertBindings()
{
    bindLookupBox(EmailAlertingDBCB, kEmailAlerting);
    bindLookupBox(SMSAlertingDBCB, kSmsAlerting);
    bindLookupBox(ContactRepeatDBCB, QStringLiteral("Contact Repeat"));
    bindLookupBox(ContactRestoreDBCB, QStringLiteral("Contact Restore"));
    bindLookupMemo(EmailAddressesDBM, kEmailAddresses);
    bindLookupMemo(EmailMessageDBM, kEmailMessage);
    bindLookupMemo(SMSNumbersDBM, kSmsNumbers);
    bindLookupMemo(SMSMessageDBM, kSmsMessage);
    bindLookupEdit(TSPMinDBMemo, QStringLiteral("TSP Min"));
    bindLookupEdit(PM10MinDBMemo, QStringLiteral("PM10 Min"));
    bindLookupEdit(WindSpeedMinDBMemo, QStringLiteral("Wind Speed Min"));
    bindLookupEdit(WindDirectionMinDBMemo, QStringLiteral("Wind Direction Min"));
    bindLookupEdit(WindDirectionMaxDBMemo, QStringLiteral("Wind Direction Max"));
    bindLookupEdit(ContactPdDBMemo, kContactPeriod);
    bindLookupEdit(SMSPeriodDBMemo, kSmsPeriod);
    // The key filter goes on the five trigger edits and the two period edits; the memos got the
    // filter in bindLookupMemo, for their focus-out posting.
    for (QLineEdit *edit : triggerEdits())
        edit->installEventFilter(this);
    for (QLineEdit *edit : {ContactPdDBMemo, SMSPeriodDBMemo})
        edit->installEventFilter(this);

    // These three texts feed alertControlStates, so the enabling follows the typing before
    // anything is posted.
    connect(EmailAddressesDBM, &QPlainTextEdit::textChanged, this, &TConfigForm::applyAlertStates);
    connect(SMSNumbersDBM, &QPlainTextEdit::textChanged, this, &TConfigForm::applyAlertStates);
    connect(ContactPdDBMemo, &QLineEdit::textChanged, this, &TConfigForm::applyAlertStates);
    connect(SMSMessageDBM, &QPlainTextEdit::textChanged, this, [this] {
        // The field holds 160 characters; typing beyond them is refused where the operator sees it.
        const QString text = SMSMessageDBM->toPlainText();
        // Up to 160 characters pass. Beyond that, the blocker stops setPlainText from re-entering
        // this handler, and the cursor goes to the end because setPlainText leaves it at the
        // start.
        if (text.size() <= kSmsMessageLength)
            return;
        QApplication::beep();
        const QSignalBlocker quiet(SMSMessageDBM);
        SMSMessageDBM->setPlainText(text.left(kSmsMessageLength));
        SMSMessageDBM->moveCursor(QTextCursor::End);
    });
    connect(EmailTestButton, &QPushButton::clicked, this, &TConfigForm::EmailTestButtonClick);
    connect(SMSTestButton, &QPushButton::clicked, this, &TConfigForm::SMSTestButtonClick);
}

QList<QLineEdit *> TConfigForm::triggerEdits() const
{
    // The five alert thresholds; the event filter uses this list to pick the edits that get the
    // focus colouring.
    return {TSPMinDBMemo, PM10MinDBMemo, WindSpeedMinDBMemo, WindDirectionMinDBMemo, WindDirectionMaxDBMemo};
}

void TConfigForm::bindLookupBox(QCheckBox *box, const QString &field)
{
    // The hash links the control to its field for showLookupField, postLookupEdits and the event
    // filter.
    m_lookupFields.insert(box, field);
    // clicked comes only from the operator, not from setChecked in showLookupField, so showing a
    // record never posts.
    connect(box, &QCheckBox::clicked, this, [this, field](bool on) {
        postLookupField(field, on);
        applyAlertStates();
    });
}

void TConfigForm::bindLookupMemo(QPlainTextEdit *memo, const QString &field)
{
    m_lookupFields.insert(memo, field);
    // A QPlainTextEdit has no editingFinished; the event filter posts its text when it loses
    // focus.
    memo->installEventFilter(this);
}

void TConfigForm::bindLookupEdit(QLineEdit *edit, const QString &field)
{
    m_lookupFields.insert(edit, field);
    connect(edit, &QLineEdit::editingFinished, this, [this, edit, field] { postLookupEdit(edit, field); });
}

void TConfigForm::postLookupEdit(QLineEdit *edit, const QString &field)
{
    const QString text = edit->text();
    // For example, "2.5" in Contact Period puts the stored value back and warns, and nothing is
    // posted. An empty edit passes and posts no value.
    if (isWholeMinutesField(field) && !isWholeNumberOrEmpty(text)) {
        // Refused where the operator typed it; the edit shows the stored period again.
        showLookupField(field);
        // prompt raises m_promptDepth, so the focus moving to the message box does not close the
        // editor.
        prompt([&](services::Prompter &p) {
            p.warning(QStringLiteral("%1 must be a whole number of minutes:\r\n\"%2\" was not saved").arg(field, text));
            return 0;
        });
        return;
    }
    postLookupField(field, valueOfText(text));
}

void TConfigForm::showLookupRecord()
{
    // With no cursor or no current record, every control is cleared instead of keeping the
    // previous sensor's values.
    const bool has = m_lookup && m_lookup->hasRecord();
    SensorNameLabel->setText(has ? m_lookup->text(QStringLiteral("Sensor Name")) : QString());
    SerialNoLabel->setText(has ? QStringLiteral("Serial no. ") + m_lookup->text(QStringLiteral("Serial Number"))
                               : QString());
    // showLookupField scans all bindings for the field and recolours the triggers, so each call
    // here does both.
    for (auto it = m_lookupFields.begin(); it != m_lookupFields.end(); ++it)
        showLookupField(it.value());
    applyAlertStates();
}

void TConfigForm::showLookupField(const QString &field)
{
    const bool has = m_lookup && m_lookup->hasRecord();
    for (auto it = m_lookupFields.begin(); it != m_lookupFields.end(); ++it) {
        if (it.value() != field)
            continue;
        // Blocking keeps the textChanged handlers quiet while values are shown; applyAlertStates
        // runs once at the end of the callers instead.
        const QSignalBlocker quiet(it.key());
        const QVariant v = has ? m_lookup->value(field) : QVariant();
        if (auto *box = qobject_cast<QCheckBox *>(it.key()))
            box->setChecked(v.toBool());
        else if (auto *memo = qobject_cast<QPlainTextEdit *>(it.key()))
            memo->setPlainText(v.toString());
        else if (auto *edit = qobject_cast<QLineEdit *>(it.key()))
            edit->setText(v.isNull() ? QString() : v.toString());
    }
    colourTriggers();
}

void TConfigForm::postLookupField(const QString &field, const QVariant &value)
{
    // Nothing is built unless the refresh succeeds. If any step fails, the change is dropped
    // without a message and the controls keep what was typed.
    if (!m_lookup || !m_lookup->hasRecord() || !m_lookup->refresh())
        return;
    // The whole record, with the new value in place, goes to the rules, so a correction can depend
    // on other fields.
    QVariantMap record;
    for (const store::FieldDef &def : m_lookup->definition().fields)
        record.insert(def.name, m_lookup->value(def.name));
    record.insert(field, value);
    // The changes are the posted field plus every correction the rules return; a correction to the
    // same field replaces the operator's value.
    QVariantMap changes{{field, value}};
    if (store::isRuledLookupField(field)) {
        const QVariantMap fix = store::lookupFieldCorrections(field, record);
        for (auto it = fix.begin(); it != fix.end(); ++it)
            changes.insert(it.key(), it.value());
    }
    // The record is written only if at least one change differs by sameValue.
    bool differs = false;
    for (auto it = changes.begin(); it != changes.end(); ++it)
        differs = differs || !sameValue(it.key(), m_lookup->value(it.key()), it.value());
    if (differs) {
        // If edit() fails, nothing is written and no message appears; the controls are still reset
        // to the stored values below.
        if (m_lookup->edit()) {
            for (auto it = changes.begin(); it != changes.end(); ++it)
                m_lookup->setValue(it.key(), it.value());
            if (!m_lookup->post()) {
                // The error text is taken before cancel, so the warning can name it.
                const QString why = m_lookup->lastError();
                m_lookup->cancel();
                prompt([&](services::Prompter &p) {
                    p.warning(QStringLiteral("Couldn't save %1:\r\n%2").arg(field, why));
                    return 0;
                });
            }
        }
    }
    // The edits show what was stored, corrections included.
    for (auto it = changes.begin(); it != changes.end(); ++it)
        showLookupField(it.key());
    // A post can change the switches or lists that the enabling depends on.
    applyAlertStates();
}

void TConfigForm::postLookupEdits()
{
    // Outside editing, nothing is posted. The Test buttons call this, so the record holds what the
    // controls show before a test.
    if (!m_editing)
        return;
    for (auto it = m_lookupFields.begin(); it != m_lookupFields.end(); ++it) {
        if (auto *memo = qobject_cast<QPlainTextEdit *>(it.key())) {
            // Memos compare as text, and a null reads as empty, so an empty memo over no value
            // posts nothing.
            if (m_lookup->value(it.value()).toString() != memo->toPlainText())
                postLookupField(it.value(), memo->toPlainText());
        } else if (auto *edit = qobject_cast<QLineEdit *>(it.key())) {
            const QVariant now = m_lookup->value(it.value());
            // Line edits go through postLookupEdit, so the whole-minutes check applies here too.
            if ((now.isNull() ? QString() : now.toString()) != edit->text())
                postLookupEdit(edit, it.value());
        }
    }
}

void TConfigForm::applyAlertStates()
{
    // Guards calls made before the alert part's widgets exist.
    if (!ContactPdDBMemo)
        return;
    // alertControlStates decides every state from the editing flag, both switches and the three
    // texts; this method only maps the result onto the controls.
    const AlertControlStates s = alertControlStates(m_editing, EmailAlertingDBCB->isChecked(),
                                                    EmailAddressesDBM->toPlainText(), SMSAlertingDBCB->isChecked(),
                                                    SMSNumbersDBM->toPlainText(), ContactPdDBMemo->text());
    EmailAddressesDBM->setEnabled(s.emailControls);
    EmailMessageDBM->setEnabled(s.emailControls);
    EmailTestButton->setEnabled(s.emailTest);
    SMSNumbersDBM->setEnabled(s.smsControls);
    SMSMessageDBM->setEnabled(s.smsControls);
    SMSPeriodDBMemo->setEnabled(s.smsControls);
    SMSTestButton->setEnabled(s.smsTest);
    ContactPdDBMemo->setEnabled(s.contactPeriod);
    ContactRepeatDBCB->setEnabled(s.contactOptions);
    ContactRestoreDBCB->setEnabled(s.contactOptions);
}

void TConfigForm::colourTriggers()
{
    // The same guard, on the last trigger edit built.
    if (!WindDirectionMaxDBMemo)
        return;
    const QString active = QStringLiteral("QLineEdit { background: #ffffc0; color: black; }");
    // Inactive text is painted in the base (background) colour, so an unused threshold's text
    // cannot be seen until the edit gets focus.
    const QString inactive = QStringLiteral("QLineEdit { color: %1; }").arg(palette().color(QPalette::Base).name());
    // A focused edit keeps the empty sheet that setTriggerEditing gave it, so the operator sees
    // what they type.
    for (QLineEdit *edit : {TSPMinDBMemo, PM10MinDBMemo, WindSpeedMinDBMemo}) {
        if (!edit->hasFocus())
            edit->setStyleSheet(triggerActive(edit->text()) ? active : inactive);
    }
    // The direction pair is one condition: both show alike.
    const bool pair = directionPairActive(WindDirectionMinDBMemo->text(), WindDirectionMaxDBMemo->text());
    // While either direction edit has focus, both stay unstyled.
    if (!WindDirectionMinDBMemo->hasFocus() && !WindDirectionMaxDBMemo->hasFocus()) {
        WindDirectionMinDBMemo->setStyleSheet(pair ? active : inactive);
        WindDirectionMaxDBMemo->setStyleSheet(pair ? active : inactive);
    }
}

void TConfigForm::setTriggerEditing(QLineEdit *edit)
{
    // Focus in either direction edit clears both, matching colourTriggers, which treats the pair
    // as one condition.
    if (edit == WindDirectionMinDBMemo || edit == WindDirectionMaxDBMemo) {
        WindDirectionMinDBMemo->setStyleSheet(QString());
        WindDirectionMaxDBMemo->setStyleSheet(QString());
    } else {
        edit->setStyleSheet(QString());
    }
}

bool TConfigForm::eventFilter(QObject *watched, QEvent *event)
{
    // The filter does three things: it drops filtered keys in the trigger and period edits,
    // switches the trigger colouring on focus changes, and posts a memo when it loses focus.
    auto *edit = qobject_cast<QLineEdit *>(watched);
    const bool trigger = edit && triggerEdits().contains(edit);
    const bool filtered = trigger || watched == ContactPdDBMemo || watched == SMSPeriodDBMemo;
    // Returning true swallows the key press; isFilteredTriggerKey decides which keys those are.
    if (filtered && event->type() == QEvent::KeyPress && isFilteredTriggerKey(static_cast<QKeyEvent *>(event)->key()))
        return true;
    if (trigger && event->type() == QEvent::FocusIn)
        setTriggerEditing(edit);
    if (trigger && event->type() == QEvent::FocusOut)
        QMetaObject::invokeMethod(this, &TConfigForm::colourTriggers, Qt::QueuedConnection);
    if (auto *memo = qobject_cast<QPlainTextEdit *>(watched); memo && event->type() == QEvent::FocusOut) {
        const QString field = m_lookupFields.value(memo);
        // A memo left unchanged posts nothing; a memo with no bound field is ignored.
        if (!field.isEmpty() && m_lookup->value(field).toString() != memo->toPlainText())
            postLookupField(field, memo->toPlainText());
    }
    // Every event is passed on, including the ones that led to a post.
    return QWidget::eventFilter(watched, event);
}

void TConfigForm::EmailTestButtonClick()
{
    // The caption reads Sending.. until this handler returns; the mail thread may still be running
    // then.
    const CaptionWhile sending(EmailTestButton);
    postLookupEdits();
    const QString label = sensorLabelOf(m_handle);
    const QString body = testMailBody(label);
    // Set by either warning; any warning shown suppresses the final information box.
    bool boxShown = false;
    QString why;
    // On failure, why holds the reason, which goes only to the log; the operator sees the short
    // warning.
    const std::optional<QStringList> settings = alerts::readEncipheredLines(m_ctx.folder.settingsKeyFile(),
                                                                            m_ctx.folder.mailSettingsFile(), &why);
    if (!settings) {
        qCWarning(lcConfigForm) << "mail settings:" << why;
        prompt([](services::Prompter &p) {
            p.warning(QStringLiteral("Couldn't find mail settings"));
            return 0;
        });
        boxShown = true;
    }
    // Recipients come from the memo's non-empty lines. If settings and recipients are both
    // missing, both warnings show, one after the other.
    const QStringList recipients = nonEmptyLines(EmailAddressesDBM->toPlainText());
    if (recipients.isEmpty()) {
        prompt([](services::Prompter &p) {
            p.warning(QStringLiteral("No email recipients"));
            return 0;
        });
        boxShown = true;
    }
    if (settings && !recipients.isEmpty()) {
        // The TLS options are read from user-scope settings under the application's organisation
        // and name.
        QSettings user(QSettings::UserScope, QLatin1String(services::kOrganisationName),
                       QLatin1String(services::kApplicationName));
        alerts::MailRequest request{label,
                                    recipients,
                                    kTestMailSubject,
                                    body,
                                    alerts::mailServerFrom(*settings),
                                    alerts::tlsOptionsFrom(user, QLatin1String(alerts::kMailTlsGroup))};
        // The engine outlives the editor: an outcome that comes after the editor closed is still
        // logged and shown (through the main window's prompter, which outlives the engine).
        engine::TelemetryEngine *engine = &m_ctx.engine;
        services::Prompter *prompter = &m_ctx.prompter;
        const QPointer<TConfigForm> self(this);
        // The job is created with the engine, and its finished signal is connected with the engine
        // as context, so the outcome handler still runs after the editor is deleted.
        auto *job = new alerts::TMailThread(std::move(request), engine);
        connect(job, &alerts::TMailThread::finished, engine, [engine, prompter, self](const alerts::MailOutcome &outcome) {
            // A mail that reached some recipients but not all still says which were refused.
            if (outcome.sent && outcome.errorText.isEmpty())
                return;
            engine->failureLog().report(
                lcConfigForm(),
                QStringLiteral("Couldn't send test email for %1: %2").arg(outcome.sensorLabel, outcome.errorText));
            const QString text = QStringLiteral("Error sending:\r\n") + outcome.errorText;
            const auto show = [&](services::Prompter &p) {
                p.warning(text);
                return 0;
            };
            // The QPointer is null once the editor is deleted; the warning then goes straight to
            // the prompter, without the prompt depth.
            if (self)
                self->prompt(show);
            else
                show(*prompter);
        });
        // The thread starts after the connection exists, so its outcome cannot be missed.
        job->start();
    }
    // Shown while the mail may still be on its way; a failure arrives later as its own warning.
    if (!boxShown)
        prompt([&](services::Prompter &p) {
            p.information(testMailTriedText(body));
            return 0;
        });
}

void TConfigForm::SMSTestButtonClick()
{
    const CaptionWhile sending(SMSTestButton);
    postLookupEdits();
    // Numbers come from the memo's non-empty lines, not from the record.
    const QStringList numbers = nonEmptyLines(SMSNumbersDBM->toPlainText());
    const QString label = sensorLabelOf(m_handle);
    const QString message = testAlertText(label);
    if (numbers.isEmpty()) {
        prompt([](services::Prompter &p) {
            p.warning(QStringLiteral("No SMS recipient numbers"));
            return 0;
        });
        return;
    }
    // A false answer to the confirmation ends the handler before anything is sent.
    if (!prompt([&](services::Prompter &p) { return p.question(smsTestConfirmation(message, int(numbers.size()))); }))
        return;
    // Without the comms window's gateway, the test only warns.
    if (!m_ctx.sms) {
        prompt([](services::Prompter &p) {
            p.warning(QStringLiteral("Error sending test SMS:\r\nthe SMS gateway is not set up in this session"));
            return 0;
        });
        return;
    }
    QPointer<TConfigForm> self(this);
    // All numbers go in one send, joined with commas. The outcome is shown only while the editor
    // exists; otherwise it is dropped.
    m_ctx.sms->send(numbers.join(u','), message, label, [self](const alerts::SmsOutcome &outcome) {
        if (!self)
            return;
        self->prompt([&](services::Prompter &p) {
            p.information(outcome.statusText);
            return 0;
        });
    });
}

bool TConfigForm::alertCloseCheck()
{
    // The check judges what the controls show, not the stored record.
    AlertRecipients recipients;
    recipients.emailOn = EmailAlertingDBCB->isChecked();
    recipients.addresses = EmailAddressesDBM->toPlainText();
    recipients.smsOn = SMSAlertingDBCB->isChecked();
    recipients.numbers = SMSNumbersDBM->toPlainText();
    // The whole check runs inside one prompt, so focus loss during any of its questions does not
    // close the editor.
    const AlertCloseOutcome outcome = prompt(
        [&](services::Prompter &p) { return checkAlertRecipients(recipients, p); });
    // Numbers the check returns replace the memo text without firing textChanged and are then
    // posted; postLookupField also reapplies the enabling.
    if (outcome.numbers) {
        const QSignalBlocker quiet(SMSNumbersDBM);
        SMSNumbersDBM->setPlainText(*outcome.numbers);
        postLookupField(kSmsNumbers, *outcome.numbers);
    }
    // False keeps the editor open.
    return outcome.mayClose;
}

} // namespace nimbal::comms
