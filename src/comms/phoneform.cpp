/*
 * Shows a dialog with a grid over PhoneDirectoryModel and a label holding the number the modem
 * will call. noteCurrentNumber reads the number on the grid's current row, shows it and emits
 * numberChosen only when it differs from the last one. Data changes, model resets, moves between
 * rows and setCurrentRow all lead to it. open() must be called to load the directory and follow
 * row moves. OK stops listening, finishes any edit and closes the window, which deletes itself.
 */
#include "comms/phoneform.h"

#include "comms/phonedirectorymodel.h"

#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace nimbal::comms {

// The model is a child of the form, so it is destroyed with the window.
TPhoneForm::TPhoneForm(store::TableStore &store, QWidget *parent)
    : QWidget(parent, Qt::Dialog)
    , m_model(new PhoneDirectoryModel(store, this))
{
    setObjectName(QStringLiteral("TPhoneForm"));
    setWindowTitle(QLatin1String(kCaption));
    setAttribute(Qt::WA_DeleteOnClose);

    PhoneDBG = new QTableView(this);
    PhoneDBG->setObjectName(QStringLiteral("PhoneDBG"));
    PhoneDBG->setModel(m_model);
    PhoneDBG->setSelectionBehavior(QAbstractItemView::SelectRows);
    PhoneDBG->setSelectionMode(QAbstractItemView::SingleSelection);
    PhoneDBG->horizontalHeader()->setStretchLastSection(true);
    PhoneDBG->setColumnWidth(PhoneDirectoryModel::SiteColumn, 180);
    PhoneDBG->setMinimumSize(380, 200);

    ModemCallLabel = new QLabel(QStringLiteral("Modem will call:"), this);
    ModemCallLabel->setObjectName(QStringLiteral("ModemCallLabel"));
    NumberLabel = new QLabel(this);
    NumberLabel->setObjectName(QStringLiteral("NumberLabel"));
    QFont bold = NumberLabel->font();
    bold.setBold(true);
    NumberLabel->setFont(bold);
    auto *select = new QLabel(QStringLiteral("Select/enter phone number to be dialled and click OK."), this);
    auto *click = new QLabel(QStringLiteral("In main comms window, click on phone to dial."), this);
    OKButton = new QPushButton(QStringLiteral("OK"), this);
    OKButton->setObjectName(QStringLiteral("OKButton"));

    auto *call = new QHBoxLayout;
    call->addWidget(ModemCallLabel);
    call->addWidget(NumberLabel, 1);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(PhoneDBG, 1);
    layout->addLayout(call);
    layout->addWidget(select);
    layout->addWidget(click);
    layout->addWidget(OKButton, 0, Qt::AlignRight);

    connect(OKButton, &QPushButton::clicked, this, &TPhoneForm::OKButtonClick);
    connect(m_model, &QAbstractItemModel::dataChanged, this, &TPhoneForm::noteCurrentNumber);
    // After a reset the grid may have no current row; numberAt(-1) then yields an empty number,
    // which is announced as nothing to dial.
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] {
        if (PhoneDBG->selectionModel())
            noteCurrentNumber();
    });
}

TPhoneForm::~TPhoneForm() = default;

bool TPhoneForm::open(QString *error)
{
    if (!m_model->open(error))
        return false;
    // Connected only after the model opens; the selection model exists from setModel in the
    // constructor.
    connect(PhoneDBG->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] { noteCurrentNumber(); });
    // Row 0 is the first entry, or the blank new row when the directory is empty, which gives an
    // empty number.
    setCurrentRow(0);
    return true;
}

void TPhoneForm::setCurrentRow(int row)
{
    // The Number column is made current so that typing edits the number straight away.
    PhoneDBG->setCurrentIndex(m_model->index(row, PhoneDirectoryModel::NumberColumn));
    noteCurrentNumber();
}

void TPhoneForm::noteCurrentNumber()
{
    const QString number = m_model->numberAt(PhoneDBG->currentIndex().row());
    NumberLabel->setText(number);
    // Returning early keeps numberChosen from repeating when the same number comes back after a
    // reset or edit.
    if (number == m_number)
        return;
    m_number = number;
    emit numberChosen(number);
}

void TPhoneForm::OKButtonClick()
{
    // The number chosen stays chosen even when its unfinished entry is dropped.
    m_model->disconnect(this);
    if (PhoneDBG->selectionModel())
        PhoneDBG->selectionModel()->disconnect(this);
    // The Finish result is not checked; a refused or dropped entry does not stop the window from
    // closing.
    m_model->finishEdit();
    m_model->close();
    close();
}

} // namespace nimbal::comms
