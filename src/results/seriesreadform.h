#pragma once

#include <QDialog>

#include <functional>

class QLabel;
class QPushButton;

namespace nimbal::results {

// The chart reading window: what a click on a plotted point read, to be filed into the sample's
// user notes ("Memo") or the footer of the chart clicked ("Chart"), whose footer "Clear " empties.
// Closes when it loses focus.
class TSeriesReadForm : public QDialog
{
    Q_OBJECT
public:
    struct Actions
    {
        // Files the two lines into the notes of the clicked series' sample; false keeps the window.
        std::function<bool(const QString &caption, const QString &line)> memo;
        std::function<void(const QStringList &lines)> addFooter;
        std::function<void()> clearFooter;
    };
    TSeriesReadForm(const QString &caption, const QString &line1, const QString &line2, const QString &average,
                    Actions actions, QWidget *parent);

    void PostButtonClick();
    void FooterButtonClick();
    void ClearButtonClick();

    QLabel *Label1 = nullptr;
    QLabel *Label2 = nullptr;
    QLabel *AvgLabel = nullptr;
    QPushButton *CancelButton = nullptr;
    QPushButton *PostButton = nullptr;
    QPushButton *FooterButton = nullptr;
    QPushButton *ClearButton = nullptr;

protected:
    void changeEvent(QEvent *event) override;

private:
    [[nodiscard]] QString readingLine() const;
    Actions m_actions;
};

} // namespace nimbal::results
