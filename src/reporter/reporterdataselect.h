#pragma once

#include <QDialog>
#include <QList>
#include <QStringList>

#include <functional>

class QCheckBox;
class QGroupBox;
class QPushButton;

namespace nimbal::services {
class Prompter;
}

namespace nimbal::reporter {

class CheckList;

inline constexpr int kMaxSelectedVariables = 8;

// "Data Select": the compile panel (`H`) offers the variables of the samples in range; the
// statistics panel (`Panel1`), shown over it for the Stats tab, offers the compiled table's
// columns and the hourly or daily grouping.
class TReporterDataSelect : public QDialog
{
    Q_OBJECT
public:
    // Given the ticked items and their decimals, in list order.
    using CompileAction = std::function<void(const QStringList &, const QList<int> &)>;

    TReporterDataSelect(services::Prompter &prompter, QWidget *parent = nullptr);

    // The compile list: an item and its decimals, once per item text.
    void addItem(const QString &text, int decimals);
    [[nodiscard]] const QList<int> &itemDecimals() const { return ItemDecimals; }
    void setCompileAction(CompileAction action) { m_compile = std::move(action); }
    // Which panel the dialog shows.
    void showStatisticsPanel(bool on);
    [[nodiscard]] bool statisticsPanelShown() const;

    // The statistics choice of the last "Continue": the column and whether per day.
    [[nodiscard]] const QString &statsVariable() const { return m_statsVariable; }
    [[nodiscard]] bool dailyStats() const { return m_dailyStats; }

    // The controls' handlers, as the operator uses them.
    void FormActivate();
    void Button2Click(); // "Deselect All" / "Select All"
    void Button1Click(); // compile "Continue"
    void Button3Click(); // statistics "Continue"

    QWidget *H = nullptr;
    QGroupBox *GroupBox1 = nullptr;
    CheckList *CheckListBox1 = nullptr;
    QPushButton *Button2 = nullptr;
    QPushButton *Button1 = nullptr;
    QPushButton *Button4 = nullptr;
    QWidget *Panel1 = nullptr;
    QGroupBox *GroupBox3 = nullptr;
    CheckList *CheckListBox2 = nullptr;
    QCheckBox *HourlyCBox = nullptr;
    QCheckBox *DailyCBox = nullptr;
    QPushButton *Button3 = nullptr;
    QPushButton *Button5 = nullptr;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void updateContinue();

    services::Prompter &m_prompter;
    QList<int> ItemDecimals;
    CompileAction m_compile;
    QString m_statsVariable;
    bool m_dailyStats = true;
};

} // namespace nimbal::reporter
