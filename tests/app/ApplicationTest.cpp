// An error that escapes an event handler is shown in the error box, and the program goes on.
#include "app/Application.h"
#include "platform/fake/ScriptedUi.h"

#include <QTimer>

#include <functional>
#include <gtest/gtest.h>
#include <new>
#include <stdexcept>

using namespace kapturix;
using platform::UiEvent;

// Runs a Qt event loop without a screen, once for each kind of thrown value. One handler throws
// and a second one ends the loop, so the loop returns 0 only if it outlived the error. The
// scripted Ui must then hold exactly one error with the expected text.
TEST(Application, AnErrorOfAHandlerIsShownAndTheNextEventIsHandled) {
    // Qt's application object keeps referring to argc and argv, so they must live as long as it
    // does.
    static int argc = 1;
    static char name[] = "kapturix-test";
    static char* argv[] = {name, nullptr};
    // Qt picks its platform plugin while the application object is built, so this has to come
    // first.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    Application app(argc, argv);
    const struct {
        const char* name;
        std::function<void()> fail;
        std::string shown;
    } cases[] = {
        {"an exception", [] { throw std::runtime_error("Picture too large for memory"); },
         "Picture too large for memory"},
        {"a failed allocation", [] { throw std::bad_alloc(); }, "Nicht genug Speicher"},
        {"anything else", [] { throw 42; }, "Unbekannter Fehler"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        platform::ScriptedUi ui;
        platform::ScopedService<platform::Ui> installed(ui);
        bool nextHandled = false;
        // Both timers have zero delay and are queued in this order, so the throwing handler runs
        // before the one that calls exit().
        QTimer::singleShot(0, &app, c.fail);
        QTimer::singleShot(0, &app, [&] {
            nextHandled = true;
            QCoreApplication::exit(0);
        });
        EXPECT_EQ(QCoreApplication::exec(), 0);
        EXPECT_TRUE(nextHandled);
        ASSERT_EQ(ui.events().size(), 1u);
        EXPECT_EQ(ui.events()[0].kind, UiEvent::Kind::Error);
        EXPECT_EQ(ui.events()[0].title, "Kapturix");
        EXPECT_EQ(ui.events()[0].text, c.shown);
    }
}
