#pragma once

#include <QDialog>

class QLineEdit;
class QPushButton;

namespace nimbal::results {

class TResultsForm;

// The range dialog ("Select Search Range"): dates, locations or folders from and to, or all
// samples. Each button sets the browser's order and range and closes the dialog; the browser's
// live refresh rests while it is open.
class TSelectDatesForm : public QDialog
{
    Q_OBJECT
public:
    explicit TSelectDatesForm(TResultsForm &browser);

    void DatesButtonClick();
    void LocationButtonClick();
    void FoldersButtonClick();
    void NoneButtonClick();

    QLineEdit *StartDateME = nullptr;
    QLineEdit *StopDateME = nullptr;
    QLineEdit *Location1Edit = nullptr;
    QLineEdit *Location2Edit = nullptr;
    QLineEdit *Folder1Edit = nullptr;
    QLineEdit *Folder2Edit = nullptr;
    QPushButton *DatesButton = nullptr;
    QPushButton *LocationButton = nullptr;
    QPushButton *FoldersButton = nullptr;
    QPushButton *NoneButton = nullptr;

private:
    TResultsForm &m_browser;
};

} // namespace nimbal::results
