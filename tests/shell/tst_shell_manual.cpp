// OpenManual and the message-box prompter.
#include "scriptedprompter.h"
#include "shell/manual.h"
#include "shell/messageboxprompter.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace nimbal;

namespace {

// Acts on the next modal dialog as soon as it is up.
void whenModal(std::function<void(QWidget *)> act)
{
    // A zero-delay timer runs once the event loop turns, which happens inside the modal dialog's
    // own exec loop, so the dialog is already up. A QVERIFY failure returns only from this lambda;
    // it marks the test failed but does not abort the caller.
    QTimer::singleShot(0, qApp, [act = std::move(act)] {
        QWidget *modal = QApplication::activeModalWidget();
        QVERIFY(modal);
        act(modal);
    });
}

} // namespace

class TestShellManual : public QObject
{
    Q_OBJECT
private slots:
    void openManual_data()
    {
        QTest::addColumn<bool>("fileExists");
        QTest::addColumn<bool>("viewerOpens");
        QTest::addColumn<bool>("opened");
        QTest::newRow("opened") << true << true << true;
        QTest::newRow("no viewer") << true << false << false;
        QTest::newRow("no manual") << false << true << false;
    }
    // The manual is Manuals/Monitor Training Manual.pdf under the data folder. The opener is asked
    // only when that file exists, and the result is true only if the viewer also opens it. Either
    // failure gives exactly one "Couldn't open manual" prompt.
    void openManual()
    {
        QFETCH(bool, fileExists);
        QFETCH(bool, viewerOpens);
        QFETCH(bool, opened);
        QTemporaryDir dir;
        const store::DataFolder folder(dir.path());
        if (fileExists) {
            // An empty file is enough, since only its existence is checked.
            QVERIFY(QDir().mkpath(folder.manualsDir()));
            QFile f(folder.manualFile());
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        QList<QUrl> asked;
        const auto opener = [&](const QUrl &url) {
            asked << url;
            return viewerOpens;
        };
        test::ScriptedPrompter prompter;
        QCOMPARE(shell::openManual(folder, prompter, opener), opened);
        QCOMPARE(prompter.texts(), opened ? QStringList{} : QStringList{"Couldn't open manual"});
        if (fileExists) {
            QCOMPARE(asked, QList<QUrl>{QUrl::fromLocalFile(dir.path() + "/Manuals/Monitor Training Manual.pdf")});
        } else {
            QVERIFY(asked.isEmpty());
        }
    }

    void messageBoxQuestion_data()
    {
        QTest::addColumn<bool>("yes");
        QTest::newRow("yes") << true;
        QTest::newRow("no") << false;
    }
    // The CRLF in the question is shown as a single LF, and Yes maps to true.
    void messageBoxQuestion()
    {
        QFETCH(bool, yes);
        QString seen;
        whenModal([&](QWidget *modal) {
            auto *box = qobject_cast<QMessageBox *>(modal);
            QVERIFY(box);
            seen = box->text();
            box->button(yes ? QMessageBox::Yes : QMessageBox::No)->click();
        });
        shell::MessageBoxPrompter prompter;
        QCOMPARE(prompter.question(QStringLiteral("Do you really\r\nwant to?")), yes);
        QCOMPARE(seen, QStringLiteral("Do you really\nwant to?"));
    }

    // The third argument prefills the field. Accepting returns the edited text, and rejecting
    // returns nullopt, also when the prefill is omitted.
    void messageBoxInput()
    {
        whenModal([](QWidget *modal) {
            auto *dialog = qobject_cast<QInputDialog *>(modal);
            QVERIFY(dialog);
            QCOMPARE(dialog->textValue(), QStringLiteral("old"));
            dialog->setTextValue(QStringLiteral("new"));
            dialog->accept();
        });
        shell::MessageBoxPrompter prompter;
        QCOMPARE(prompter.inputText(QStringLiteral("Caption"), QStringLiteral("Name"), QStringLiteral("old")),
                 std::optional<QString>(QStringLiteral("new")));
        // A cast to QDialog is enough here, since only reject() is needed.
        whenModal([](QWidget *modal) { qobject_cast<QDialog *>(modal)->reject(); });
        QCOMPARE(prompter.inputText(QStringLiteral("Caption"), QStringLiteral("Name")), std::nullopt);
    }

    // A warning uses the Warning icon and shows the text unchanged.
    void messageBoxWarning()
    {
        QString seen;
        whenModal([&](QWidget *modal) {
            auto *box = qobject_cast<QMessageBox *>(modal);
            QVERIFY(box);
            seen = box->text();
            QCOMPARE(box->icon(), QMessageBox::Warning);
            box->accept();
        });
        shell::MessageBoxPrompter prompter;
        prompter.warning(QStringLiteral("Couldn't open manual"));
        QCOMPARE(seen, QStringLiteral("Couldn't open manual"));
    }
};

QTEST_MAIN(TestShellManual)
#include "tst_shell_manual.moc"
