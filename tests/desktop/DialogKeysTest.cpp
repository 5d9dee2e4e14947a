// The capture dialog and its small windows driven from the keyboard on the headless desktop:
// keys reach the control the user is on, Esc closes what is open, the frames fit the windows.
#include "app/Infobox.h"
#include "dialog/About.h"
#include "dialog/Main.h"
#include "hotkeys/HotKey.h"
#include "platform/Printing.h"
#include "platform/qt/QtPrinting.h"
#include "platform/qt/QtUi.h"
#include "tests/desktop/DialogFixture.h"
#include "tests/support/Desktop.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFileDialog>
#include <QFontMetrics>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>
#include <QWindow>

#include <cstdio>
#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <string>

#include <unistd.h>

using namespace kapturix;
using namespace kapturix::test;

namespace {

const std::string kJobTitle = "Kapturix v4.00 Bild";

// The real print system, counting the jobs the dialog starts on it.
class CountedPrinting : public platform::Printing {
public:
    std::vector<std::string> printerNames() override { return real.printerNames(); }
    std::string defaultPrinterName() override { return real.defaultPrinterName(); }
    void showPrinterSetup(const std::string& printer) override { real.showPrinterSetup(printer); }
    void selectPrinter(const std::string& printer) override { real.selectPrinter(printer); }
    std::string selectedPrinter() override { return real.selectedPrinter(); }
    void setOrientation(platform::PageOrientation o) override { real.setOrientation(o); }
    platform::Resolution resolution() override { return real.resolution(); }
    platform::DeviceSize printableArea() override { return real.printableArea(); }
    void setFont(const std::string& family, int points) override { real.setFont(family, points); }
    int lineHeight() override { return real.lineHeight(); }
    std::unique_ptr<platform::PrintJob> beginJob(const std::string& title) override {
        ++jobs;
        return real.beginJob(title);
    }
    platform::QtPrinting real;
    int jobs = 0;
};

bool key(const std::string& name) {
    return runCommand({"xdotool", "key", name}).exitCode == 0;
}

std::string describe(const QWidget* widget) {
    return widget ? widget->objectName().toStdString() : std::string("(none)");
}

// The X properties of a window as xprop prints them.
std::string xprop(WindowId window, const std::string& property) {
    return runCommand({"xprop", "-id", std::to_string(window), property}).out;
}

// The names in _NET_WM_ALLOWED_ACTIONS, without the "_NET_WM_ACTION_" in front.
std::set<std::string> allowedActions(WindowId window) {
    std::set<std::string> actions;
    std::istringstream words(xprop(window, "_NET_WM_ALLOWED_ACTIONS"));
    std::string word;
    const std::string prefix = "_NET_WM_ACTION_";
    while (words >> word) {
        if (word.back() == ',')
            word.pop_back();
        if (word.rfind(prefix, 0) == 0)
            actions.insert(word.substr(prefix.size()));
    }
    return actions;
}

// What a window asks of the frame through _MOTIF_WM_HINTS.
struct MotifHints {
    static constexpr unsigned kFunctions = 1, kDecorations = 2;
    static constexpr unsigned kAll = 1, kMinimise = 8, kMaximise = 16, kClose = 32;
    static constexpr unsigned kDecorMinimise = 32, kDecorMaximise = 64;
    unsigned flags = 0, functions = 0, decorations = 0;
    bool offers(unsigned function, unsigned decoration) const {
        const bool byFunction = !(flags & kFunctions) || (functions & (kAll | function));
        const bool byDecoration = !(flags & kDecorations) || (decorations & (kAll | decoration));
        return byFunction || byDecoration;
    }
};

MotifHints motifHints(WindowId window) {
    const std::string text = xprop(window, "_MOTIF_WM_HINTS");
    MotifHints hints;
    const auto values = text.find('=');
    if (values != std::string::npos)
        std::sscanf(text.c_str() + values + 1, " %x, %x, %x", &hints.flags, &hints.functions,
                    &hints.decorations);
    return hints;
}

// Waits until the window manager has told `window` what it may do.
std::set<std::string> allowedActionsOnceFramed(WindowId window) {
    std::set<std::string> actions;
    waitFor(
        [&] {
            actions = allowedActions(window);
            return actions.count("CLOSE") == 1;
        },
        5s);
    return actions;
}

class DialogKeys : public DialogFixture {
protected:
    void SetUp() override {
        DialogFixture::SetUp();
        if (HasFatalFailure())
            return;
        install<platform::Printing>(printing_);
    }

    // Presses `name` and waits until the key has been handled: a later key event that must
    // arrive (a release of Shift, which nothing here acts on) is seen by the application.
    bool press(const std::string& name) {
        seenShift_ = false;
        struct Watch : QObject {
            bool* seen;
            bool eventFilter(QObject*, QEvent* e) override {
                if (e->type() == QEvent::KeyRelease &&
                    static_cast<QKeyEvent*>(e)->key() == Qt::Key_Shift)
                    *seen = true;
                return false;
            }
        } watch;
        watch.seen = &seenShift_;
        qApp->installEventFilter(&watch);
        const bool sent = key(name) && key("shift");
        const bool seen = waitFor([&] { return seenShift_; }, 5s);
        qApp->removeEventFilter(&watch);
        return sent && seen;
    }

    CountedPrinting printing_;
    bool seenShift_ = false;
};

} // namespace

// Tab through every control of both pages, Space on each, then the menu commands by their
// keys: nothing prints until "Drucken" itself is pressed.
TEST_F(DialogKeys, KeyboardUseOfBothPagesAndTheMenusPrintsOnlyFromDrucken) {
    if (pdfDir().empty())
        GTEST_SKIP() << "this desktop has no PDF printer";
    setupOptions().Printer = kPdfQueue;
    std::remove(pdfPathForTitle(kJobTitle).c_str());
    TMain1& dialog = createDialog();
    ASSERT_TRUE(showDialog());
    ASSERT_EQ(QApplication::focusWidget(), dialog.form.BitBtn2) << "shown, Enter prints";

    QTabWidget& pages = *dialog.form.PageControl1;
    for (int page = 0; page < 2; ++page) {
        SCOPED_TRACE(page == 0 ? "Bild Optionen" : "Druck Optionen");
        if (page == 1) {
            // To the other page by its tab, from the keyboard.
            while (QApplication::focusWidget() != pages.tabBar())
                ASSERT_TRUE(press("Tab"));
            ASSERT_TRUE(press("Right"));
            ASSERT_EQ(pages.currentIndex(), 1);
        }
        std::set<QWidget*> visited;
        for (int step = 0; step < 60; ++step) {
            ASSERT_TRUE(press("Tab"));
            QWidget* focus = QApplication::focusWidget();
            if (!focus || !pages.currentWidget()->isAncestorOf(focus))
                continue;
            if (!visited.insert(focus).second)
                break; // round the page once
            SCOPED_TRACE(describe(focus));
            if (focus == dialog.form.ComboBox1)
                continue; // its list: the Esc test below
            ASSERT_TRUE(press("space"));
            EXPECT_EQ(QApplication::focusWidget(), focus) << "the focus left the control";
            EXPECT_EQ(pages.currentIndex(), page);
            EXPECT_EQ(printing_.jobs, 0);
        }
        EXPECT_GE(visited.size(), page == 0 ? 12u : 9u);
    }

    // The menu commands that repaint the dialog, each followed by Space on the control
    // the user is on.
    dialog.form.CheckBox9->setFocus();
    pages.setCurrentIndex(0);
    for (const char* command : {"F5", "ctrl+g"}) {
        SCOPED_TRACE(command);
        ASSERT_TRUE(press(command));
        ASSERT_TRUE(press("space"));
        EXPECT_EQ(QApplication::focusWidget(), dialog.form.CheckBox9);
        EXPECT_EQ(printing_.jobs, 0);
    }
    // A toggle of the "Optionen" menu reached from the keyboard: Alt to the menu bar, on to
    // "Optionen", open it and go up to its last item, " Beenden ohne Abfrage".
    const bool confirm = setupOptions().Confirm;
    for (const char* step : {"alt", "Right", "Down", "Up"})
        ASSERT_TRUE(press(step)) << step;
    ASSERT_EQ(dialog.form.Options1->activeAction(), dialog.form.NoConfirmonExit1);
    ASSERT_TRUE(press("Return"));
    EXPECT_NE(setupOptions().Confirm, confirm);
    ASSERT_TRUE(press("space"));
    EXPECT_EQ(QApplication::focusWidget(), dialog.form.CheckBox9);
    EXPECT_EQ(printing_.jobs, 0);

    // The probe: "Drucken" itself prints, from the keyboard.
    ASSERT_TRUE(press("Return"));
    EXPECT_TRUE(waitFor([&] { return printing_.jobs == 1; }, 5s));
    EXPECT_TRUE(waitForPdf(pdfPathForTitle(kJobTitle)));
    EXPECT_EQ(printing_.jobs, 1);
}

TEST_F(DialogKeys, TheFocusGoesToDruckenWhenTheDialogIsShownOrRestored) {
    TMain1& dialog = createDialog();
    ASSERT_TRUE(showDialog());
    EXPECT_EQ(QApplication::focusWidget(), dialog.form.BitBtn2);

    // Restored from an icon.
    dialog.form.CheckBox3->setFocus();
    const auto id = WindowId(dialog.winId());
    ASSERT_EQ(runCommand({"xdotool", "windowminimize", "--sync", std::to_string(id)}).exitCode, 0);
    ASSERT_TRUE(waitFor([&] { return dialog.isMinimized(); }, 5s));
    ASSERT_EQ(runCommand({"xdotool", "windowactivate", std::to_string(id)}).exitCode, 0);
    ASSERT_TRUE(waitFor([&] { return !dialog.isMinimized() && dialog.isActiveWindow(); }, 5s));
    EXPECT_TRUE(waitFor([&] { return dialog.focusWidget() == dialog.form.BitBtn2; }, 5s))
        << describe(dialog.focusWidget());

    // Shown again, as after a rectangle capture, on the page last chosen with the mouse.
    setupOptions().OptionsPage = 2;
    dialog.form.CheckBox3->setFocus();
    dialog.windowHandle()->setVisible(false);
    dialog.windowHandle()->setVisible(true);
    EXPECT_TRUE(waitFor([&] { return dialog.focusWidget() == dialog.form.BitBtn2; }, 5s))
        << describe(dialog.focusWidget());
    EXPECT_EQ(dialog.form.PageControl1->currentIndex(), 1);

    // A change repaints, and leaves page and focus where the user has them.
    dialog.form.PageControl1->setCurrentIndex(0);
    dialog.form.CheckBox5->setFocus();
    const int rebuilds = dialog.rebuildCount();
    dialog.form.CheckBox5->click();
    EXPECT_EQ(dialog.rebuildCount(), rebuilds + 1);
    EXPECT_EQ(dialog.focusWidget(), dialog.form.CheckBox5);
    EXPECT_EQ(dialog.form.PageControl1->currentIndex(), 0);
    EXPECT_TRUE(dialog.form.BitBtn2->isDefault()) << "Enter prints";
}

// Esc in an open drop-down list, menu or popup closes only that; the next Esc the dialog. A
// menu of the menu bar leaves the bar's heading selected, and an Esc of its own releases it.
TEST_F(DialogKeys, EscClosesAnOpenListOrMenuOnlyThenTheDialog) {
    struct Case {
        const char* name;
        std::function<void(TMain1&)> open;
        std::function<QWidget*(TMain1&)> popup;
        bool fromTheMenuBar = false;
    };
    const Case cases[] = {
        {"printer list",
         [](TMain1& d) {
             d.form.PageControl1->setCurrentIndex(1);
             d.form.ComboBox1->setFocus();
             key("alt+Down");
         },
         [](TMain1& d) { return d.form.ComboBox1->view()->window(); }},
        {"menu Datei",
         [](TMain1& d) {
             d.form.CheckBox1->setFocus();
             d.form.MainMenu1->setActiveAction(d.form.File1->menuAction());
         },
         [](TMain1& d) -> QWidget* { return d.form.File1; }, true},
        {"colour-depth menu",
         [](TMain1& d) {
             d.form.Button1->setFocus();
             QTimer::singleShot(0, &d, [&d] {
                 d.Button1MouseUp(d.form.Button1->mapToGlobal(d.form.Button1->rect().center()));
             });
         },
         [](TMain1& d) -> QWidget* { return d.PopupMenu1; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TMain1& dialog = createDialog();
        ASSERT_TRUE(showDialog());
        c.open(dialog);
        QWidget* popup = c.popup(dialog);
        ASSERT_TRUE(waitFor([&] { return popup->isVisible(); }, 5s));
        ASSERT_TRUE(waitFor([&] { return QApplication::activePopupWidget() != nullptr; }, 5s));
        ASSERT_TRUE(key("Escape"));
        ASSERT_TRUE(waitFor([&] { return !popup->isVisible(); }, 5s));
        // The probe: a later key that must arrive reaches the dialog, still open.
        ASSERT_TRUE(press("shift"));
        EXPECT_TRUE(dialog.isVisible()) << "Esc in the popup closed the dialog";
        if (c.fromTheMenuBar) {
            EXPECT_NE(dialog.form.MainMenu1->activeAction(), nullptr);
            ASSERT_TRUE(press("Escape"));
            EXPECT_EQ(dialog.form.MainMenu1->activeAction(), nullptr);
            EXPECT_TRUE(dialog.isVisible()) << "Esc on the menu bar closed the dialog";
        }
        ASSERT_TRUE(key("Escape"));
        EXPECT_TRUE(waitFor([&] { return !dialog.isVisible(); }, 5s));
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
    }
}

// The notification box after a save shows on top and leaves the keyboard to the dialog: the
// next Ctrl+S opens the save dialog at once.
TEST_F(DialogKeys, TheNotificationBoxLeavesTheKeyboardToTheDialog) {
    TInfobox1& box = host_.makeNotificationBox();
    TMain1& dialog = createDialog();
    ASSERT_TRUE(showDialog());
    const auto dialogId = WindowId(dialog.winId());
    const std::string saved = environment_->tmpDir() + "/bild.bmp";

    // The save dialogs that open: the first is answered with a name, the next one is seen.
    int saveDialogs = 0;
    QString secondTitle;
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        auto* files = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!files || !files->isVisible())
            return;
        if (++saveDialogs == 1) {
            if (auto* list = files->findChild<QAbstractItemView*>("listView"))
                list->clearSelection();
            files->findChild<QLineEdit*>("fileNameEdit")->setText(QString::fromStdString(saved));
            static_cast<QDialog*>(files)->accept();
        } else {
            secondTitle = files->windowTitle();
            files->reject();
        }
    });
    watcher.start(20);

    ASSERT_TRUE(key("ctrl+s"));
    ASSERT_TRUE(waitFor([&] { return saveDialogs == 1 && box.isVisible(); }, 10s));
    EXPECT_EQ(access(saved.c_str(), F_OK), 0);
    EXPECT_EQ(box.form.Label1->text().toStdString(), "Bild wird gespeichert als " + saved);
    ASSERT_TRUE(waitFor([&] { return isViewable(WindowId(box.winId())); }, 5s));
    // Its timer brings it to the front five times a second; the keyboard stays.
    ASSERT_TRUE(waitFor([&] { return activeWindow() == dialogId; }, 5s));
    bool stayedActive = true;
    waitFor(
        [&] {
            stayedActive = stayedActive && activeWindow() == dialogId;
            return !stayedActive;
        },
        1s);
    EXPECT_TRUE(stayedActive) << "the box took the keyboard";
    EXPECT_FALSE(box.isActiveWindow());
    ASSERT_TRUE(box.isVisible());

    ASSERT_TRUE(key("ctrl+s"));
    EXPECT_TRUE(waitFor([&] { return saveDialogs == 2; }, 5s));
    EXPECT_TRUE(box.isVisible()) << "opened while the box still shows";
    EXPECT_EQ(secondTitle, QString::fromUtf8("Bild speichern als ..."));
}

// Each window has the frame buttons of its kind and is wide enough for its title and texts.
TEST_F(DialogKeys, EachWindowHasTheButtonsOfItsKindAndShowsItsTextsWhole) {
    QFont bold = QApplication::font();
    bold.setBold(true);
    // At the least the title in bold beside the icon and the three buttons openbox draws on
    // every frame, each as high as the title.
    const auto titleFits = [&](const QWidget& window) {
        const QFontMetrics metrics(bold);
        return metrics.horizontalAdvance(window.windowTitle()) + 4 * metrics.height() <=
               window.width();
    };
    struct Case {
        const char* name;
        std::function<QWidget*()> make;
        bool minimise;
        QSize designSize; // kept where the texts fit
    };
    std::unique_ptr<QWidget> window;
    const Case cases[] = {
        {"capture dialog", [&] { return &createDialog(); }, true, QSize()},
        {"About box",
         [&] {
             window = std::make_unique<TAboutBox>();
             return window.get();
         },
         false, QSize(348, 332)},
        {"key query",
         [&] {
             window = std::make_unique<THotkeyquery1>();
             return window.get();
         },
         false, QSize()},
        {"notification box",
         [&] {
             window = std::make_unique<TInfobox1>();
             return window.get();
         },
         false, QSize()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget* shown = c.make();
        shown->show();
        const auto id = WindowId(shown->winId());
        // What the window asks for: openbox keeps its minimise button on every window
        // whatever a program asks, so that part is read from the request itself.
        const std::set<std::string> actions = allowedActionsOnceFramed(id);
        const MotifHints hints = motifHints(id);
        EXPECT_TRUE(hints.offers(MotifHints::kClose, 0)) << xprop(id, "_MOTIF_WM_HINTS");
        EXPECT_EQ(hints.offers(MotifHints::kMinimise, MotifHints::kDecorMinimise), c.minimise)
            << xprop(id, "_MOTIF_WM_HINTS");
        EXPECT_FALSE(hints.offers(MotifHints::kMaximise, MotifHints::kDecorMaximise))
            << xprop(id, "_MOTIF_WM_HINTS");
        // What the window manager grants.
        EXPECT_EQ(actions.count("CLOSE"), 1u);
        EXPECT_EQ(actions.count("MAXIMIZE_HORZ") + actions.count("MAXIMIZE_VERT"), 0u);
        EXPECT_EQ(actions.count("RESIZE"), 0u) << xprop(id, "_NET_WM_ALLOWED_ACTIONS");
        EXPECT_TRUE(titleFits(*shown)) << shown->width();
        if (c.designSize.isValid()) {
            EXPECT_EQ(shown->size(), c.designSize);
        }
        shown->close();
    }

    THotkeyquery1 query;
    const QLabel& request = *query.form.Label1;
    EXPECT_LE(QFontMetrics(request.font()).horizontalAdvance(request.text()), request.width());
    EXPECT_EQ(query.height(), 44);
    TInfobox1 box;
    EXPECT_EQ(box.height(), 66);
    EXPECT_EQ(box.form.Label1->geometry().topLeft(), QPoint(4, 8));
    EXPECT_EQ(box.width() - box.form.Label1->geometry().right(), 240 - 232);
}

// The prompts: a close box only, and captions that the frame shows whole, so that the width
// and height prompts are told apart.
TEST_F(DialogKeys, PromptsShowTheirCaptionsWholeWithACloseBoxOnly) {
    platform::QtUi ui;
    const char* const captions[] = {"Selbst definierter Rechteck", "Fusszeile definieren",
                                    "Neue Bildbreite eingeben ", "Neue Bildhöhe eingeben "};
    QFont bold = QApplication::font();
    bold.setBold(true);
    for (const char* caption : captions) {
        SCOPED_TRACE(caption);
        int width = 0;
        std::set<std::string> actions;
        MotifHints hints;
        auto poll = std::make_shared<std::function<void()>>();
        *poll = [&, poll = std::weak_ptr(poll)] {
            auto* prompt = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
            if (!prompt) {
                QTimer::singleShot(20, *poll.lock());
                return;
            }
            actions = allowedActionsOnceFramed(WindowId(prompt->winId()));
            hints = motifHints(WindowId(prompt->winId()));
            width = prompt->width();
            prompt->reject();
        };
        QTimer::singleShot(0, *poll);
        EXPECT_EQ(ui.inputBox(caption, "Breite Eingeben ( 16 - 1270 )", "64"), "64");
        const QFontMetrics metrics(bold);
        EXPECT_GE(width,
                  metrics.horizontalAdvance(QString::fromUtf8(caption)) + 4 * metrics.height());
        EXPECT_TRUE(hints.offers(MotifHints::kClose, 0));
        EXPECT_FALSE(hints.offers(MotifHints::kMinimise, MotifHints::kDecorMinimise));
        EXPECT_FALSE(hints.offers(MotifHints::kMaximise, MotifHints::kDecorMaximise));
        EXPECT_EQ(actions.count("CLOSE"), 1u);
        EXPECT_EQ(actions.count("MAXIMIZE_HORZ") + actions.count("RESIZE"), 0u);
    }
}
