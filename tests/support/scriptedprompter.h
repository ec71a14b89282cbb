#pragma once

#include "services/prompter.h"

#include <QList>
#include <QQueue>
#include <QString>
#include <QStringList>

#include <optional>

namespace nimbal::test {

// Answers the program's modal questions in place of the operator: records every message and
// question, answers questions and input boxes from queues filled by the test. A question without
// a queued answer is answered No (an input box: cancelled) and counted in unanswered().
class ScriptedPrompter : public services::Prompter
{
public:
    enum class Kind { Information, Warning, Question, InputText, OpenFile, SaveFile };
    struct Asked
    {
        Kind kind;
        QString text;    // the message, question or input prompt
        QString caption; // input boxes only
        QString initial; // input boxes only: the text it started with
    };

    void information(const QString &text) override;
    void warning(const QString &text) override;
    [[nodiscard]] bool question(const QString &text) override;
    [[nodiscard]] std::optional<QString> inputText(const QString &caption, const QString &prompt,
                                                   const QString &initial = {}) override;
    // Answered from the same queue as input boxes.
    [[nodiscard]] std::optional<QString> openFileName(const QString &caption, const QString &filter) override;
    // Answered from the same queue; `initial` of the record holds the proposed name.
    [[nodiscard]] std::optional<QString> saveFileName(const QString &caption, const QString &filter,
                                                      const QString &proposed) override;

    void answerQuestion(bool yes) { m_answers << yes; }
    void answerInput(std::optional<QString> text) { m_inputs << std::move(text); }

    [[nodiscard]] const QList<Asked> &asked() const { return m_asked; }
    // The texts of everything asked or shown, in order.
    [[nodiscard]] QStringList texts() const;
    [[nodiscard]] int unanswered() const { return m_unanswered; }
    void clear();

private:
    QList<Asked> m_asked;
    QQueue<bool> m_answers;
    QQueue<std::optional<QString>> m_inputs;
    int m_unanswered = 0;
};

} // namespace nimbal::test
