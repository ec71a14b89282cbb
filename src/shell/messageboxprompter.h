#pragma once

#include "services/prompter.h"

#include <QPointer>
#include <QWidget>

namespace nimbal::shell {

// The desktop program's prompter: application-modal message boxes and input dialogs titled with
// the application name, over the given parent window (or the active window when there is none).
class MessageBoxPrompter : public services::Prompter
{
public:
    explicit MessageBoxPrompter(QWidget *parent = nullptr)
        : m_parent(parent)
    {
    }

    void setParentWidget(QWidget *parent) { m_parent = parent; }

    void information(const QString &text) override;
    void warning(const QString &text) override;
    [[nodiscard]] bool question(const QString &text) override;
    [[nodiscard]] std::optional<QString> inputText(const QString &caption, const QString &prompt,
                                                   const QString &initial = {}) override;
    [[nodiscard]] std::optional<QString> openFileName(const QString &caption, const QString &filter) override;
    [[nodiscard]] std::optional<QString> openFileNameIn(const QString &caption, const QString &filter,
                                                        const QString &folder) override;
    [[nodiscard]] std::optional<QString> saveFileName(const QString &caption, const QString &filter,
                                                      const QString &proposed) override;

private:
    [[nodiscard]] QWidget *parentWidget() const;

    QPointer<QWidget> m_parent;
};

} // namespace nimbal::shell
