// The Qt user-interface service: titles, texts and buttons of its boxes, the busy pointer.
#include "platform/qt/QtUi.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

namespace kapturix::platform {
namespace {

/// What a box showed.
struct Shown {
    QString title;
    QString text;
    QStringList buttons;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
};

/// Runs `handle` on the next modal window once it is open (from inside its modal loop).
void whenModalOpens(std::function<void(QWidget*)> handle) {
    // The timer fires once an event loop runs, which is the modal loop of the box that the caller
    // opens next. It has no parent, so the slot has to delete it.
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, [poll, handle] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            // Stopped before handle runs, so that a further timeout cannot call handle a second
            // time if it lets events through.
            poll->stop();
            poll->deleteLater();
            handle(modal);
        }
    });
    poll->start(5);
}

/// Records the open message box and presses the button labelled `press`.
void answerMessageBox(Shown& shown, const QString& press) {
    // This runs after answerMessageBox has returned. The label is therefore copied, while shown is
    // a reference and has to outlive the box.
    whenModalOpens([&shown, press](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_TRUE(box);
        shown.title = box->windowTitle();
        shown.text = box->text();
        shown.icon = box->icon();
        // All labels are recorded before the second loop clicks, because the click may close the
        // box.
        for (QAbstractButton* button : box->buttons())
            shown.buttons << button->text();
        for (QAbstractButton* button : box->buttons())
            if (button->text() == press)
                button->click();
    });
}

class QtUiTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The platform plugin is chosen when QApplication is constructed, so the variable has to
        // be set first. "offscreen" needs no display.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        // QApplication keeps a reference to argc and uses argv for as long as it lives, so these
        // are static as well.
        static int argc = 1;
        static char name[] = "qt_ui_test";
        static char* argv[] = {name, nullptr};
        static QApplication app(argc, argv);
    }
    QtUi ui;
};

TEST_F(QtUiTest, ConfirmationIsAskedWithTheStockTitleAndButtons) {
    for (const char* press : {"&Yes", "&No"}) {
        Shown shown;
        // The answer is set up before confirm is called, since confirm does not return until its
        // box is closed.
        answerMessageBox(shown, press);
        const bool yes = ui.confirm("Die Registry von alten\rKapturix® Versionen bereinigen ?");
        EXPECT_EQ(yes, QString(press) == "&Yes");
        EXPECT_EQ(shown.title, "Confirm");
        // The lone CR of the message has to arrive as LF, and the UTF-8 bytes of the ® as one
        // character.
        EXPECT_EQ(shown.text, QString::fromUtf8("Die Registry von alten\nKapturix® Versionen "
                                                "bereinigen ?"));
        EXPECT_EQ(shown.buttons, (QStringList{"&Yes", "&No"}));
        EXPECT_EQ(shown.icon, QMessageBox::Question);
    }
}

TEST_F(QtUiTest, NoticesHaveOneOkButton) {
    struct Case {
        std::function<void(QtUi&, const std::string&)> show;
        QString title;
        QMessageBox::Icon icon;
    };
    const Case cases[] = {
        {[](QtUi& ui, const std::string& t) { ui.information(t); }, "Information",
         QMessageBox::Information},
        {[](QtUi& ui, const std::string& t) { ui.showMessage(t); }, "Kapturix",
         QMessageBox::NoIcon},
        {[](QtUi& ui, const std::string& t) { ui.showError(t); }, "Kapturix",
         QMessageBox::Critical},
    };
    for (const auto& c : cases) {
        Shown shown;
        answerMessageBox(shown, "OK");
        // The tags have to stay in the text as they are, and CR LF has to become one LF, not two.
        c.show(ui, "Registry wurde <b>bereinigt</b>\r\nZeile 2");
        EXPECT_EQ(shown.title, c.title);
        EXPECT_EQ(shown.text, "Registry wurde <b>bereinigt</b>\nZeile 2");
        EXPECT_EQ(shown.buttons, QStringList{"OK"});
        EXPECT_EQ(shown.icon, c.icon);
    }
}

TEST_F(QtUiTest, InputBoxGivesTheTextOnOkAndTheDefaultOnCancel) {
    for (const bool ok : {true, false}) {
        QString title, label;
        whenModalOpens([&](QWidget* modal) {
            auto* dialog = qobject_cast<QInputDialog*>(modal);
            ASSERT_TRUE(dialog);
            title = dialog->windowTitle();
            label = dialog->labelText();
            EXPECT_EQ(dialog->textValue(), "800");
            // The field is changed in both rounds. On Cancel the result must still be "800", which
            // shows that the default comes back and not the typed "640".
            dialog->findChild<QLineEdit*>()->setText("640");
            auto* buttons = dialog->findChild<QDialogButtonBox*>();
            ASSERT_TRUE(buttons);
            for (QAbstractButton* button : buttons->buttons())
                if (button->text() == (ok ? "OK" : "Cancel"))
                    button->click();
        });
        EXPECT_EQ(ui.inputBox("Breite", "Neue Breite:", "800"), ok ? "640" : "800");
        EXPECT_EQ(title, "Breite");
        EXPECT_EQ(label, "Neue Breite:");
    }
}

TEST_F(QtUiTest, BusyPointerIsTheWaitCursorWhileAGuardLives) {
    ScopedService<Ui> installed(ui);
    {
        // Two guards overlap, so the pointer has to be restored as often as it was set; one
        // override left over would make the last check fail.
        BusyPointer outer;
        BusyPointer inner;
        ASSERT_TRUE(QApplication::overrideCursor());
        EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    }
    // Qt gives null when no override cursor is left on its stack.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

} // namespace
} // namespace kapturix::platform
