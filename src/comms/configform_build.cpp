// The configuration editor's widgets: the instrument settings above, the alert settings below,
// and the fetching panel over both while the engine re-reads the sensor.

#include "comms/configform.h"

#include "comms/linklabel.h"
#include "comms/smspanel.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QUrl>
#include <QVBoxLayout>

namespace nimbal::comms {

namespace {

// Sets the Qt object name and hands back the same pointer with its own type W, so each widget
// below is created, named and stored in one expression. The names are what QObject::findChild and
// style sheet selectors match.
template<typename W>
W *named(W *widget, const QString &name)
{
    widget->setObjectName(name);
    return widget;
}

// Makes a line edit limited to maxLength characters and sized to fit them: the width is 16 pixels
// plus 10 per character, so 3 gives 46, 4 gives 56 and 5 gives 66.
QLineEdit *shortEdit(const QString &name, int maxLength, QWidget *parent)
{
    auto *edit = named(new QLineEdit(parent), name);
    edit->setMaxLength(maxLength);
    edit->setFixedWidth(16 + 10 * maxLength);
    return edit;
}

// Makes a text box of fixed 64-pixel height for lists and messages. Tab leaves the box instead of
// typing a tab character, so keyboard focus can still move through the alert columns.
QPlainTextEdit *memo(const QString &name, QWidget *parent)
{
    auto *m = named(new QPlainTextEdit(parent), name);
    m->setTabChangesFocus(true);
    m->setFixedHeight(64);
    return m;
}

// The address is read as Latin-1 text, so it must be plain ASCII to reach QUrl unchanged.
void openPage(const char *address)
{
    // The operator sees no browser when none can be started; the page is only information.
    QDesktopServices::openUrl(QUrl(QLatin1String(address)));
}

} // namespace

// Builds the whole form as a vertical stack: a header row, then MainPanel with the instrument part
// above the alerts part, then the button row. MainPanel has to exist before the two part builders
// run, because both create their widgets as its children. The fetching panel comes last and stays
// out of every layout.
void TConfigForm::buildWidgets()
{
    setObjectName(QStringLiteral("ConfigForm"));
    setWindowTitle(QStringLiteral("Nimbal Sensor Configuration"));
    auto *outer = new QVBoxLayout(this);

    auto *head = new QHBoxLayout;
    SensorNameLabel = named(new QLabel(this), QStringLiteral("SensorNameLabel"));
    // The label's own font is copied and only its weight is changed, so its size and family follow
    // the form.
    QFont bold = SensorNameLabel->font();
    bold.setBold(true);
    SensorNameLabel->setFont(bold);
    SerialNoLabel = named(new QLabel(this), QStringLiteral("SerialNoLabel"));
    head->addWidget(SensorNameLabel);
    head->addWidget(SerialNoLabel);
    head->addStretch(1);
    // The label has red text and is created hidden; until something shows it, the stretch before
    // it leaves the name and serial number at the left of the header.
    PausedLabel = named(new QLabel(QStringLiteral("communications paused"), this), QStringLiteral("PausedLabel"));
    PausedLabel->setStyleSheet(QStringLiteral("color: #b00000;"));
    PausedLabel->hide();
    head->addWidget(PausedLabel);
    outer->addLayout(head);

    MainPanel = named(new QWidget(this), QStringLiteral("MainPanel"));
    auto *main = new QVBoxLayout(MainPanel);
    // No margins, so the parts line up with the header and button rows of the outer layout.
    main->setContentsMargins(0, 0, 0, 0);
    main->addWidget(buildInstrumentPart());
    main->addWidget(buildAlertsPart());
    outer->addWidget(MainPanel);

    auto *buttons = new QHBoxLayout;
    // Creates a button parented to the form, gives it its tooltip and appends it to the row, so
    // the call order below is the left-to-right order of the buttons.
    const auto button = [this, buttons](const QString &name, const QString &caption, const QString &hint) {
        auto *b = named(new QPushButton(caption, this), name);
        b->setToolTip(hint);
        buttons->addWidget(b);
        return b;
    };
    EditButton = button(QStringLiteral("EditButton"), QStringLiteral("Edit"), QStringLiteral("edit settings"));
    ApplyButton = button(QStringLiteral("ApplyButton"), QStringLiteral("Apply"),
                         QStringLiteral("send new configuration"));
    CancelButton = button(QStringLiteral("CancelButton"), QStringLiteral("Recover"),
                          QStringLiteral("get old configuration"));
    UpDateButton = button(QStringLiteral("UpDateButton"), QStringLiteral("Refresh"),
                          QStringLiteral("send for sensor description"));
    // The stretch pushes Help and Exit to the right end, away from Edit, Apply, Recover and
    // Refresh.
    buttons->addStretch(1);
    HelpButton = button(QStringLiteral("HelpButton"), QStringLiteral("Help"), QStringLiteral("Help"));
    OKButton = button(QStringLiteral("OKButton"), QStringLiteral("Exit"), QStringLiteral("close"));
    outer->addLayout(buttons);

    // The panel is not added to outer, so it keeps whatever geometry it is given. Because it is
    // created after MainPanel as a child of the same form, it is stacked above it.
    FetchingPanel = buildFetchingPanel();
}

// Lays out one row: the Measure and Configuration flag boxes, then a grid of the remaining
// settings that takes all spare width. Its widgets are children of MainPanel through part, so
// buildWidgets must create MainPanel first.
QWidget *TConfigForm::buildInstrumentPart()
{
    auto *part = new QWidget(MainPanel);
    auto *row = new QHBoxLayout(part);
    row->setContentsMargins(0, 0, 0, 0);

    MeasureGB = named(new QGroupBox(QStringLiteral("Measure"), part), QStringLiteral("MeasureGB"));
    ConfigurationGB = named(new QGroupBox(QStringLiteral("Configuration"), part), QStringLiteral("ConfigurationGB"));
    auto *measure = new QVBoxLayout(MeasureGB);
    auto *configuration = new QVBoxLayout(ConfigurationGB);
    // Creates sixteen flag boxes in FlagDBCB order: indexes 0-7 go to Measure and 8-15 to
    // Configuration. The name takes the box number and then n % 8, so n = 3 is Flags13DBCB and n =
    // 9 is Flags21DBCB.
    for (int n = 0; n < 16; ++n) {
        // The names the form has always used, the last measure box's capitals included.
        const QString name = n == 7 ? QStringLiteral("FLAGS17DBCB")
                                    : QStringLiteral("Flags%1%2DBCB").arg(n < 8 ? 1 : 2).arg(n % 8);
        QGroupBox *group = n < 8 ? MeasureGB : ConfigurationGB;
        FlagDBCB[size_t(n)] = named(new QCheckBox(group), name);
        (n < 8 ? measure : configuration)->addWidget(FlagDBCB[size_t(n)]);
    }
    // The stretches keep the check boxes packed at the top when the grid beside them is taller.
    measure->addStretch(1);
    configuration->addStretch(1);
    row->addWidget(MeasureGB);
    row->addWidget(ConfigurationGB);

    auto *right = new QWidget(part);
    auto *grid = new QGridLayout(right);
    // r is the grid row; the last addWidget of each row uses r++, so the next row starts below it.
    int r = 0;
    WindSlaveDBCB = named(new QCheckBox(QStringLiteral(" Wind Slave"), right), QStringLiteral("WindSlaveDBCB"));
    WindMasterCB = named(new QCheckBox(QStringLiteral(" Wind Master"), right), QStringLiteral("WindMasterCB"));
    grid->addWidget(WindSlaveDBCB, r, 0);
    grid->addWidget(WindMasterCB, r++, 1, 1, 3);

    grid->addWidget(new QLabel(QStringLiteral("Location"), right), r, 0);
    LocationDBE = named(new QLineEdit(right), QStringLiteral("LocationDBE"));
    LocationDBE->setToolTip(QStringLiteral("sensor location"));
    LocationDBE->setMaxLength(16);
    grid->addWidget(LocationDBE, r++, 1, 1, 3);

    grid->addWidget(new QLabel(QStringLiteral("Storage interval"), right), r, 0);
    // Three characters fit the 1-255 range that storageIntervalOf in configrules accepts.
    TimeStepDBE = shortEdit(QStringLiteral("TimeStepDBE"), 3, right);
    TimeStepDBE->setToolTip(QStringLiteral("Averaging & storage interval (1 - 255)"));
    grid->addWidget(TimeStepDBE, r, 1);
    // Both radio buttons share the parent right, so Qt's auto-exclusive behaviour lets only one of
    // sec and min be checked.
    SampleSecRB = named(new QRadioButton(QStringLiteral("sec"), right), QStringLiteral("SampleSecRB"));
    SampleMinRB = named(new QRadioButton(QStringLiteral("min"), right), QStringLiteral("SampleMinRB"));
    grid->addWidget(SampleSecRB, r, 2);
    grid->addWidget(SampleMinRB, r++, 3);

    CalFacGB = named(new QGroupBox(QStringLiteral("Mass calibration factors"), right), QStringLiteral("CalFacGB"));
    auto *cal = new QGridLayout(CalFacGB);
    // Creates four rows of a label and an edit. The names count from 1 (CalFac1Label, CalFac1DBE)
    // while the arrays count from 0. The labels start with no text, and five characters fit a
    // factor such as 99.99.
    for (int n = 0; n < 4; ++n) {
        CalFacLabel[size_t(n)] = named(new QLabel(CalFacGB), QStringLiteral("CalFac%1Label").arg(n + 1));
        CalFacDBE[size_t(n)] = shortEdit(QStringLiteral("CalFac%1DBE").arg(n + 1), 5, CalFacGB);
        CalFacDBE[size_t(n)]->setToolTip(QStringLiteral("00.01 - 99.99"));
        cal->addWidget(CalFacLabel[size_t(n)], n, 0);
        cal->addWidget(CalFacDBE[size_t(n)], n, 1);
    }
    grid->addWidget(CalFacGB, r++, 0, 1, 4);

    auto *trigger = new QHBoxLayout;
    trigger->addWidget(new QLabel(QStringLiteral("Alarm trigger"), right));
    // A plain line edit with a fixed 64-pixel width; AlarmUnitLabel beside it starts empty.
    AlarmTrigMaskEdit = named(new QLineEdit(right), QStringLiteral("AlarmTrigMaskEdit"));
    AlarmTrigMaskEdit->setToolTip(QStringLiteral("000.1 - 999.9"));
    AlarmTrigMaskEdit->setFixedWidth(64);
    trigger->addWidget(AlarmTrigMaskEdit);
    AlarmUnitLabel = named(new QLabel(right), QStringLiteral("AlarmUnitLabel"));
    trigger->addWidget(AlarmUnitLabel);
    trigger->addWidget(new QLabel(QStringLiteral("(on instrument)"), right));
    trigger->addStretch(1);
    grid->addLayout(trigger, r++, 0, 1, 4);
    // The empty row after the last one takes the spare height, keeping the settings rows at the
    // top.
    grid->setRowStretch(r, 1);
    // Stretch factor 1 gives the grid all spare width, so the flag boxes keep their natural width.
    row->addWidget(right, 1);
    return part;
}

// Builds the alerts group as a three-column grid: email on the left, trigger levels and contact
// loss in the middle, SMS on the right. Below them, the privacy links and the read-only terms text
// span all three columns. The group is stored in AlertsGB and also returned to buildWidgets for
// MainPanel's layout.
QWidget *TConfigForm::buildAlertsPart()
{
    AlertsGB = named(new QGroupBox(QStringLiteral("Alerts from Nimbal (online sampling only)"), MainPanel),
                     QStringLiteral("AlertsGB"));
    auto *grid = new QGridLayout(AlertsGB);

    // E-mail, left column.
    auto *email = new QVBoxLayout;
    EmailAlertingDBCB = named(new QCheckBox(QStringLiteral("Enable email"), AlertsGB),
                              QStringLiteral("EmailAlertingDBCB"));
    EmailAlertingDBCB->setToolTip(QStringLiteral("Enable email alerts for this instrument"));
    email->addWidget(EmailAlertingDBCB);
    email->addWidget(new QLabel(QStringLiteral("Addresses (one per line)"), AlertsGB));
    EmailAddressesDBM = memo(QStringLiteral("EmailAddressesDBM"), AlertsGB);
    email->addWidget(EmailAddressesDBM);
    email->addWidget(new QLabel(QStringLiteral("Message"), AlertsGB));
    EmailMessageDBM = memo(QStringLiteral("EmailMessageDBM"), AlertsGB);
    email->addWidget(EmailMessageDBM);
    EmailTestButton = named(new QPushButton(QStringLiteral("Test now"), AlertsGB), QStringLiteral("EmailTestButton"));
    EmailTestButton->setToolTip(QStringLiteral("Send a test email to these addresses"));
    email->addWidget(EmailTestButton, 0, Qt::AlignLeft);
    grid->addLayout(email, 0, 0);

    // Triggers and contact, middle column.
    auto *mid = new QGridLayout;
    // Row counter of the middle grid, advanced with r++ on the last widget of each row, as in the
    // instrument part.
    int r = 0;
    mid->addWidget(new QLabel(QStringLiteral("At least one dust trigger level (µg/m³):"), AlertsGB), r++, 0, 1, 4);
    mid->addWidget(new QLabel(QStringLiteral("TSP"), AlertsGB), r, 0);
    TSPMinDBMemo = shortEdit(QStringLiteral("TSPMinDBMemo"), 4, AlertsGB);
    mid->addWidget(TSPMinDBMemo, r, 1);
    mid->addWidget(new QLabel(QStringLiteral("PM10"), AlertsGB), r, 2);
    PM10MinDBMemo = shortEdit(QStringLiteral("PM10MinDBMemo"), 4, AlertsGB);
    mid->addWidget(PM10MinDBMemo, r++, 3);
    mid->addWidget(new QLabel(QStringLiteral("Optional wind conditions:"), AlertsGB), r++, 0, 1, 4);
    mid->addWidget(new QLabel(QStringLiteral("Speed above"), AlertsGB), r, 0);
    WindSpeedMinDBMemo = shortEdit(QStringLiteral("WindSpeedMinDBMemo"), 4, AlertsGB);
    mid->addWidget(WindSpeedMinDBMemo, r, 1);
    mid->addWidget(new QLabel(QStringLiteral("m/s"), AlertsGB), r++, 2);
    mid->addWidget(new QLabel(QStringLiteral("Direction from"), AlertsGB), r, 0);
    // The direction edits take three characters; the other trigger and period edits take four.
    WindDirectionMinDBMemo = shortEdit(QStringLiteral("WindDirectionMinDBMemo"), 3, AlertsGB);
    mid->addWidget(WindDirectionMinDBMemo, r, 1);
    mid->addWidget(new QLabel(QStringLiteral("to"), AlertsGB), r, 2);
    WindDirectionMaxDBMemo = shortEdit(QStringLiteral("WindDirectionMaxDBMemo"), 3, AlertsGB);
    mid->addWidget(WindDirectionMaxDBMemo, r++, 3);
    mid->addWidget(new QLabel(QStringLiteral("(steps of 5°)"), AlertsGB), r++, 0, 1, 4);
    mid->addWidget(new QLabel(QStringLiteral("Alert if sample loses contact for"), AlertsGB), r++, 0, 1, 4);
    ContactPdDBMemo = shortEdit(QStringLiteral("ContactPdDBMemo"), 4, AlertsGB);
    mid->addWidget(ContactPdDBMemo, r, 0);
    mid->addWidget(new QLabel(QStringLiteral("min (0: no alerts)"), AlertsGB), r++, 1, 1, 3);
    ContactRepeatDBCB = named(new QCheckBox(QStringLiteral("Repeat alerts"), AlertsGB),
                              QStringLiteral("ContactRepeatDBCB"));
    ContactRepeatDBCB->setToolTip(
        QStringLiteral("Regularly resend alerts if still no contact (same period as initial lost contact time)"));
    mid->addWidget(ContactRepeatDBCB, r++, 0, 1, 4);
    ContactRestoreDBCB = named(new QCheckBox(QStringLiteral("Alert when restored"), AlertsGB),
                               QStringLiteral("ContactRestoreDBCB"));
    ContactRestoreDBCB->setToolTip(QStringLiteral("Send alert when contact is restored"));
    mid->addWidget(ContactRestoreDBCB, r++, 0, 1, 4);
    // Spare height goes below the last row, so the middle column stays packed at the top.
    mid->setRowStretch(r, 1);
    grid->addLayout(mid, 0, 1);

    // SMS, right column.
    auto *sms = new QVBoxLayout;
    SMSAlertingDBCB = named(new QCheckBox(QStringLiteral("Enable SMS"), AlertsGB), QStringLiteral("SMSAlertingDBCB"));
    SMSAlertingDBCB->setToolTip(QStringLiteral("Enable SMS alerts for this instrument"));
    sms->addWidget(SMSAlertingDBCB);
    sms->addWidget(new QLabel(QStringLiteral("Numbers"), AlertsGB));
    sms->addWidget(new QLabel(QStringLiteral("(with country code, no preceding + or 0)"), AlertsGB));
    SMSNumbersDBM = memo(QStringLiteral("SMSNumbersDBM"), AlertsGB);
    sms->addWidget(SMSNumbersDBM);
    sms->addWidget(new QLabel(QStringLiteral("Message"), AlertsGB));
    SMSMessageDBM = memo(QStringLiteral("SMSMessageDBM"), AlertsGB);
    sms->addWidget(SMSMessageDBM);
    auto *period = new QHBoxLayout;
    period->addWidget(new QLabel(QStringLiteral("Alerts at most every"), AlertsGB));
    SMSPeriodDBMemo = shortEdit(QStringLiteral("SMSPeriodDBMemo"), 4, AlertsGB);
    period->addWidget(SMSPeriodDBMemo);
    period->addWidget(new QLabel(QStringLiteral("min (0: no limit)"), AlertsGB));
    period->addStretch(1);
    sms->addLayout(period);
    SMSTestButton = named(new QPushButton(QStringLiteral("Test now"), AlertsGB), QStringLiteral("SMSTestButton"));
    SMSTestButton->setToolTip(QStringLiteral("Send a test SMS to these numbers"));
    sms->addWidget(SMSTestButton, 0, Qt::AlignLeft);
    grid->addLayout(sms, 0, 2);

    // Terms.
    auto *terms = new QHBoxLayout;
    // Each LinkLabel's clicked signal opens its fixed page through openPage. The form is the
    // connection context, so the connections end when the form is destroyed.
    CorvaneTermsOvcURL = named(new LinkLabel(QStringLiteral("Corvane privacy policy"), AlertsGB),
                               QStringLiteral("CorvaneTermsOvcURL"));
    AQLTermsOvcURL = named(new LinkLabel(QStringLiteral("AQL privacy policy"), AlertsGB),
                           QStringLiteral("AQLTermsOvcURL"));
    connect(CorvaneTermsOvcURL, &LinkLabel::clicked, this, [] { openPage(kCorvanePrivacyPage); });
    connect(AQLTermsOvcURL, &LinkLabel::clicked, this, [] { openPage(kAqlPrivacyPage); });
    terms->addWidget(CorvaneTermsOvcURL);
    terms->addWidget(AQLTermsOvcURL);
    terms->addStretch(1);
    grid->addLayout(terms, 1, 0, 1, 3);
    // Held in no member, so its object name TermsMemo is how other code can find it; it is
    // read-only with a fixed 112-pixel height.
    auto *text = named(new QPlainTextEdit(AlertsGB), QStringLiteral("TermsMemo"));
    text->setReadOnly(true);
    text->setFixedHeight(112);
    text->setPlainText(QStringLiteral(
        "Email alerts are sent by Corvane's servers, and details are stored for a short period afterwards "
        "for performance and \nmonitoring. SMS alerts are sent by a third party, AQL, with whom you'll "
        "need to set up an account.\n\nNimbal stores your current saved email address, SMS number, "
        "message details and AQL login details on your computer, and \nsends the required details to "
        "the relevant server when an alert is sent or you check SMS credit. Please ensure any alert "
        "\nrecipients you use here consent to receiving the alerts."));
    grid->addWidget(text, 2, 0, 1, 3);
    return AlertsGB;
}

// The panel is a boxed frame that fills its own background, so when it sits over MainPanel the
// settings beneath do not show through. It is in no layout, so adjustSize at the end gives it the
// size its row needs.
QFrame *TConfigForm::buildFetchingPanel()
{
    auto *panel = named(new QFrame(this), QStringLiteral("FetchingPanel"));
    panel->setFrameShape(QFrame::Box);
    panel->setAutoFillBackground(true);
    auto *row = new QHBoxLayout(panel);
    FetchingLabel = named(new QLabel(QStringLiteral("Reloading settings from instrument..."), panel),
                          QStringLiteral("FetchingLabel"));
    row->addWidget(FetchingLabel);
    // Each light is a 28-pixel framed label with its text, TX or RX, centred.
    const auto light = [panel](const QString &name, const QString &text) {
        auto *l = named(new QLabel(text, panel), name);
        l->setAlignment(Qt::AlignCenter);
        l->setFixedWidth(28);
        l->setFrameShape(QFrame::Panel);
        return l;
    };
    FetchTXLight = light(QStringLiteral("FetchTXLight"), QStringLiteral("TX"));
    FetchRXLight = light(QStringLiteral("FetchRXLight"), QStringLiteral("RX"));
    row->addWidget(FetchTXLight);
    row->addWidget(FetchRXLight);
    FetchCancelButton = named(new QPushButton(QStringLiteral("Cancel"), panel), QStringLiteral("FetchCancelButton"));
    row->addWidget(FetchCancelButton);
    panel->adjustSize();
    return panel;
}

} // namespace nimbal::comms
