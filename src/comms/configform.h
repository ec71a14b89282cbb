#pragma once

#include "comms/configrules.h"
#include "store/datafolder.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <array>
#include <memory>

class QCheckBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTimer;

namespace nimbal::services {
class Prompter;
}

namespace nimbal::store {
class Cursor;
}

namespace nimbal::alerts {
class SmsService;
}

namespace nimbal::engine {
class TelemetryEngine;
}

namespace nimbal::comms {

class LinkLabel;

// The sensor configuration editor "Nimbal Sensor Configuration": the upper half shows and edits
// the on-instrument settings of one sensor in its live scan record and hands them to the engine
// (Apply: step 90, Recover: step 80, Refresh: step 200); the lower half edits the sensor's alert
// settings in its lookup record. The editor reads and writes the records through cursors of its
// own, found by the sensor's handle, so the comms window and the engine hear of every post.
//
// While it edits, the engine's scan is paused; closing always resumes it. The editor deletes
// itself when it closes.
class TConfigForm : public QWidget
{
    Q_OBJECT
public:
    struct Context
    {
        engine::TelemetryEngine &engine;
        services::Prompter &prompter;
        store::DataFolder folder;          // the mail settings and the manual live here
        alerts::SmsService *sms = nullptr; // the comms window's gateway (Test now for SMS)
    };

    TConfigForm(Context context, const QString &sensorHandle, QWidget *parent = nullptr);
    ~TConfigForm() override;

    [[nodiscard]] const QString &sensorHandle() const { return m_handle; }
    [[nodiscard]] bool isFetching() const;
    [[nodiscard]] bool isEditing() const { return m_editing; }

    // The controls, by their names on the form.
    QFrame *FetchingPanel = nullptr;
    QLabel *FetchingLabel = nullptr;
    QLabel *FetchTXLight = nullptr;
    QLabel *FetchRXLight = nullptr;
    QPushButton *FetchCancelButton = nullptr;
    QWidget *MainPanel = nullptr;
    QLabel *SensorNameLabel = nullptr;
    QLabel *SerialNoLabel = nullptr;
    QGroupBox *MeasureGB = nullptr;
    QGroupBox *ConfigurationGB = nullptr;
    std::array<QCheckBox *, 16> FlagDBCB{}; // Flags10DBCB … FLAGS17DBCB, Flags20DBCB … Flags27DBCB
    QCheckBox *WindSlaveDBCB = nullptr;
    QCheckBox *WindMasterCB = nullptr;
    QLineEdit *LocationDBE = nullptr;
    QLineEdit *TimeStepDBE = nullptr;
    QRadioButton *SampleSecRB = nullptr;
    QRadioButton *SampleMinRB = nullptr;
    QGroupBox *CalFacGB = nullptr;
    std::array<QLineEdit *, 4> CalFacDBE{}; // CalFac1DBE … CalFac4DBE
    std::array<QLabel *, 4> CalFacLabel{};  // CalFac1Label … CalFac4Label (channel names)
    QLineEdit *AlarmTrigMaskEdit = nullptr;
    QLabel *AlarmUnitLabel = nullptr;
    QLabel *PausedLabel = nullptr;
    QPushButton *EditButton = nullptr;
    QPushButton *ApplyButton = nullptr;
    QPushButton *CancelButton = nullptr; // "Recover"
    QPushButton *UpDateButton = nullptr; // "Refresh"
    QPushButton *OKButton = nullptr;     // "Exit"
    QPushButton *HelpButton = nullptr;

    // The alert settings (lower half).
    QGroupBox *AlertsGB = nullptr;
    QCheckBox *EmailAlertingDBCB = nullptr;
    QPlainTextEdit *EmailAddressesDBM = nullptr;
    QPlainTextEdit *EmailMessageDBM = nullptr;
    QPushButton *EmailTestButton = nullptr;
    QLineEdit *TSPMinDBMemo = nullptr;
    QLineEdit *PM10MinDBMemo = nullptr;
    QLineEdit *WindSpeedMinDBMemo = nullptr;
    QLineEdit *WindDirectionMinDBMemo = nullptr;
    QLineEdit *WindDirectionMaxDBMemo = nullptr;
    QLineEdit *ContactPdDBMemo = nullptr;
    QCheckBox *ContactRepeatDBCB = nullptr;
    QCheckBox *ContactRestoreDBCB = nullptr;
    QCheckBox *SMSAlertingDBCB = nullptr;
    QPlainTextEdit *SMSNumbersDBM = nullptr;
    QPlainTextEdit *SMSMessageDBM = nullptr;
    QLineEdit *SMSPeriodDBMemo = nullptr;
    QPushButton *SMSTestButton = nullptr;
    LinkLabel *CorvaneTermsOvcURL = nullptr;
    LinkLabel *AQLTermsOvcURL = nullptr;

    // Event handlers, public so that tests act as the operator.
    void EditButtonClick();
    void ApplyButtonClick();
    void CancelButtonClick();
    void UpDateButtonClick();
    void OKButtonClick();
    void Timer1Timer();
    void EmailTestButtonClick();
    void SMSTestButtonClick();
    // Re-checks every instrument edit; paints the invalid ones and enables Apply.
    void checkRanges();

signals:
    // The editor closed (the comms window re-enables its navigator).
    void closed();

protected:
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildWidgets();
    QWidget *buildInstrumentPart();
    QWidget *buildAlertsPart();
    QFrame *buildFetchingPanel();
    bool openRecords();
    void showSettings();
    void showLookupRecord();
    void applyEditStates();
    void applyAlertStates();
    void colourTriggers();
    void setTriggerEditing(QLineEdit *edit);
    void postLookupField(const QString &field, const QVariant &value);
    void postLookupEdits();
    [[nodiscard]] bool alertCloseCheck();
    [[nodiscard]] bool writeConfiguration(QString *error);
    [[nodiscard]] bool requestStep(int step);
    void setPaused(bool paused);
    void bindLookupEdit(QLineEdit *edit, const QString &field);
    // Posts what an edit holds; a period that is not whole minutes is refused with a message.
    void postLookupEdit(QLineEdit *edit, const QString &field);
    void bindLookupMemo(QPlainTextEdit *memo, const QString &field);
    void bindLookupBox(QCheckBox *box, const QString &field);
    void buildAlertBindings();
    [[nodiscard]] QList<QLineEdit *> triggerEdits() const;
    void showLookupField(const QString &field);
    // A modal question of the editor: while it is up, losing the focus does not close the editor.
    template<typename F>
    auto prompt(F &&ask)
    {
        ++m_promptDepth;
        struct Leave
        {
            int &depth;
            ~Leave() { --depth; }
        } leave{m_promptDepth};
        return ask(m_ctx.prompter);
    }

    Context m_ctx;
    QString m_handle; // sensor handle
    std::unique_ptr<store::Cursor> m_scan;
    std::unique_ptr<store::Cursor> m_setup;
    std::unique_ptr<store::Cursor> m_lookup;
    QTimer *Timer1 = nullptr;
    bool m_fetching = true;
    bool m_editing = false;
    bool m_closing = false;
    bool m_closed = false;
    bool m_sampling = false;
    bool m_samplingOffline = false;
    bool m_flag08 = false;
    int m_promptDepth = 0;
    std::array<bool, 4> m_calShown{};
    QHash<QObject *, QString> m_lookupFields; // the alert controls and their lookup fields
};

} // namespace nimbal::comms
