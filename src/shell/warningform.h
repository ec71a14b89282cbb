#pragma once

#include <QDialog>
#include <QStringList>

class QPlainTextEdit;
class QPushButton;
class QTimer;

namespace nimbal::shell {

// The warning window: a dialog titled "Warning!" listing the warnings that need the operator, with
// an "Exit" button and a one-minute timer (its ticks are signalled; the owner logs each line as it
// arrives). It only shows lines; what goes in, and when it is released, is decided by its owner
// (WarningCentre).
class TWarningForm : public QDialog
{
    Q_OBJECT
public:
    static constexpr int kLogIntervalMs = 60'000;

    explicit TWarningForm(QWidget *parent = nullptr);

    [[nodiscard]] const QStringList &lines() const { return m_lines; }
    void setLines(const QStringList &lines);
    void addLine(const QString &line);

    [[nodiscard]] QTimer *logTimer() const { return LogTimer; }
    // What the timer does every minute; callable directly (tests, or to log at once).
    void LogTimerTimer() { emit minutePassed(); }

signals:
    // The operator left the window through "Exit" or the window's close button.
    void exitRequested();
    // One minute passed while the window was open.
    void minutePassed();

protected:
    void showEvent(QShowEvent *event) override;

private:
    QPlainTextEdit *Memo1 = nullptr;
    QPushButton *ExitButton = nullptr;
    QTimer *LogTimer = nullptr;
    QStringList m_lines; // Memo1's lines, kept here so that empty lines count as lines
    bool m_exiting = false;
};

} // namespace nimbal::shell
