/*
 * Builds the warning dialog in code: a read-only, unwrapped text area between two warning icons, a
 * centred Exit button, and a timer started at construction that calls LogTimerTimer every
 * kLogIntervalMs. The lines are kept in m_lines, and every change rewrites the whole text from
 * them. Exit, Esc and the close button all lead through finished(), which emits exitRequested at
 * most once per window.
 */
#include "shell/warningform.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

namespace nimbal::shell {

namespace {

QLabel *warningPicture(QWidget *parent)
{
    auto *label = new QLabel(parent);
    // The icon takes the style's message-box icon size and is aligned to the top, so it stays
    // there as the text grows.
    const int size = parent->style()->pixelMetric(QStyle::PM_MessageBoxIconSize);
    label->setPixmap(parent->style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(size, size));
    label->setAlignment(Qt::AlignTop);
    return label;
}

} // namespace

TWarningForm::TWarningForm(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("WarningForm"));
    setWindowTitle(QStringLiteral("Warning!"));
    // Non-modal, so the rest of the program stays usable while warnings are listed.
    setModal(false);
    resize(520, 260);

    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Without wrapping, each warning stays on one visible line, with the always-on scroll bars for
    // overflow.
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);

    ExitButton = new QPushButton(QStringLiteral("Exit"), this);
    ExitButton->setObjectName(QStringLiteral("ExitButton"));
    connect(ExitButton, &QPushButton::clicked, this, &QDialog::reject);
    // Every way out (Exit, Esc, the window's close button) ends in finished().
    connect(this, &QDialog::finished, this, [this] {
        // m_exiting makes later finished() signals do nothing, so the owner releases the window
        // only once.
        if (!m_exiting) {
            m_exiting = true;
            emit exitRequested();
        }
    });

    LogTimer = new QTimer(this);
    LogTimer->setObjectName(QStringLiteral("LogTimer"));
    LogTimer->setInterval(kLogIntervalMs);
    connect(LogTimer, &QTimer::timeout, this, &TWarningForm::LogTimerTimer);
    // The timer runs from construction, even before the window is shown; the owner stops it on
    // release.
    LogTimer->start();

    auto *top = new QHBoxLayout;
    top->addWidget(warningPicture(this));
    top->addWidget(Memo1, 1);
    top->addWidget(warningPicture(this));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ExitButton);
    buttons->addStretch(1);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addLayout(buttons);
}

void TWarningForm::setLines(const QStringList &lines)
{
    m_lines = lines;
    // The text is rebuilt from m_lines; lines() never reads the editor back.
    Memo1->setPlainText(m_lines.join(QLatin1Char('\n')));
}

void TWarningForm::addLine(const QString &line)
{
    m_lines << line;
    Memo1->setPlainText(m_lines.join(QLatin1Char('\n')));
    // Scrolls to the newest line.
    Memo1->moveCursor(QTextCursor::End);
}

void TWarningForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Only a window without a parent is centred, on its own screen or else the primary one. For
    // example, a 520×260 window on a 1920×1040 area at the origin moves to (959−259, 519−129) =
    // (700, 390).
    if (!parentWidget()) {
        if (const QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen())
            move(screen->availableGeometry().center() - rect().center());
    }
}

} // namespace nimbal::shell
