/*
 * Carries out the Prompter interface with Qt's standard dialogs: each message passes through
 * displayText, is titled with the application name and is shown over parentWidget(). Dialogs that
 * can be cancelled report a cancel as std::nullopt, so callers can tell a cancel from an empty
 * answer.
 */
#include "shell/messageboxprompter.h"

#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>

namespace nimbal::shell {

namespace {

// Texts of the program break lines with CR LF; a message box only needs LF.
QString displayText(const QString &text)
{
    // Only CR LF pairs become LF; a lone CR stays as it is, e.g. "a\r\nb" shows as two lines.
    QString shown = text;
    shown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    return shown;
}

} // namespace

QWidget *MessageBoxPrompter::parentWidget() const
{
    // The QPointer turns null once the parent is destroyed, so a stale parent falls back to the
    // active window, which may itself be null.
    return m_parent ? m_parent.data() : QApplication::activeWindow();
}

void MessageBoxPrompter::information(const QString &text)
{
    QMessageBox::information(parentWidget(), QApplication::applicationName(), displayText(text));
}

void MessageBoxPrompter::warning(const QString &text)
{
    QMessageBox::warning(parentWidget(), QApplication::applicationName(), displayText(text));
}

bool MessageBoxPrompter::question(const QString &text)
{
    // Yes is the default button; any answer other than Yes counts as false.
    return QMessageBox::question(parentWidget(), QApplication::applicationName(), displayText(text),
                                 QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes)
           == QMessageBox::Yes;
}

std::optional<QString> MessageBoxPrompter::inputText(const QString &caption, const QString &prompt,
                                                     const QString &initial)
{
    bool ok = false;
    const QString text = QInputDialog::getText(parentWidget(), caption, displayText(prompt), QLineEdit::Normal, initial,
                                               &ok);
    // A cancelled dialog gives nullopt, while an accepted empty entry comes back as an empty
    // string.
    if (!ok)
        return std::nullopt;
    return text;
}

std::optional<QString> MessageBoxPrompter::openFileName(const QString &caption, const QString &filter)
{
    return openFileNameIn(caption, filter, QString());
}

std::optional<QString> MessageBoxPrompter::openFileNameIn(const QString &caption, const QString &filter,
                                                          const QString &folder)
{
    const QString file = QFileDialog::getOpenFileName(parentWidget(), caption, folder, filter);
    // An empty name is what the dialog returns on cancel, and it is the only case mapped to
    // nullopt.
    if (file.isEmpty())
        return std::nullopt;
    return file;
}

std::optional<QString> MessageBoxPrompter::saveFileName(const QString &caption, const QString &filter,
                                                        const QString &proposed)
{
    // QFileDialog asks before replacing an existing file.
    const QString file = QFileDialog::getSaveFileName(parentWidget(), caption, proposed, filter);
    if (file.isEmpty())
        return std::nullopt;
    return file;
}

} // namespace nimbal::shell
