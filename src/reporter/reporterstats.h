#pragma once

#include "analysis/reportcalculations.h"

#include <QDialog>
#include <QList>

#include <functional>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace nimbal::services {
class Prompter;
}

namespace nimbal::reporter {

class CheckList;

// "Calculations": in two steps the operator picks the variable averaged per day (with day and
// night averages or not) and the variable compared with the limit; "Calculate" hands the choice
// to the reporter, which runs the calculations on the compiled table.
class TReporterStats : public QDialog
{
    Q_OBJECT
public:
    // Runs the calculations; false keeps the dialog open (the reporter said why).
    using CalculateAction = std::function<bool(const analysis::CalculationRequest &)>;

    TReporterStats(services::Prompter &prompter, QWidget *parent = nullptr);

    void setCalculateAction(CalculateAction action) { m_calculate = std::move(action); }
    // The decimals of the compile's variables, by their position in the list.
    void setVariableDecimals(const QList<int> &decimals) { m_variableDecimals = decimals; }
    void setLimit(double limit);
    [[nodiscard]] double limit() const { return m_request.limit; }
    [[nodiscard]] const analysis::CalculationRequest &request() const { return m_request; }
    void clearList();
    void addVariable(const QString &column);

    // Activation resets the two steps.
    void FormActivate();
    void CheckListBox1ClickCheck(int row);
    void Button1Click(); // "Set Averages" / "Set Exceedences"
    void Button3Click(); // "Calculate"

    QGroupBox *GroupBox1 = nullptr;
    CheckList *CheckListBox1 = nullptr;
    QCheckBox *DayNightCB = nullptr;
    QLabel *Label1 = nullptr;
    QLineEdit *Edit1 = nullptr;
    QPushButton *Button1 = nullptr;
    QPushButton *Button3 = nullptr;
    QPushButton *Button2 = nullptr;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void updateButtons();

    services::Prompter &m_prompter;
    CalculateAction m_calculate;
    QList<int> m_variableDecimals;
    analysis::CalculationRequest m_request;
    bool m_checking = false;
};

} // namespace nimbal::reporter
