// The key query's answer to the first key pressed, on an offscreen display.
#include "hotkeys/HotKey.h"
#include "platform/fake/ScriptedUi.h"
#include "settings/SetupOptions.h"
#include "tests/support/OffscreenApplication.h"

#include <QApplication>
#include <QFontMetrics>

#include <gtest/gtest.h>

using namespace kapturix;
using kapturix::test::offscreenApplication;
using platform::Beep;
using platform::UiEvent;

namespace {

// One press on a fresh query: the code handed to FormKeyDown, and whether it becomes the new
// hotkey.
struct QueryCase {
    int32_t pressed;
    bool accepted;
};

} // namespace

TEST(HotkeyQuery, FirstKeyDecidesAndTheQueryClosesWithOk) {
    offscreenApplication();
    const QueryCase cases[] = {
        {81, true},  {47, true},  {96, true},  {122, true},  {124, true},  {226, true}, {17, false},
        {27, false}, {44, false}, {46, false}, {101, false}, {123, false}, {0, false},
    };
    for (const QueryCase& c : cases) {
        // A new recorder for each key, so that events() holds this press alone. It is declared
        // before the query and so outlives it.
        platform::ScriptedUi ui;
        platform::ScopedService<platform::Ui> installed(ui);
        // The start value must differ from each accepted code, or a missing change would go
        // unseen: pressing 81 has to leave 81, pressing 27 has to leave 44.
        setupOptions().Hotkey = 44;
        THotkeyquery1 query;
        query.FormKeyDown(c.pressed);

        // A refused key closes the query with Accepted too, so the result does not tell whether
        // the hotkey changed.
        EXPECT_EQ(query.result(), QDialog::Accepted) << c.pressed;
        EXPECT_EQ(setupOptions().Hotkey, c.accepted ? c.pressed : 44) << c.pressed;
        // Kinds are kept in the order they happened: for a refused key the beep must come before
        // the message.
        std::vector<UiEvent::Kind> kinds;
        std::string text;
        for (const UiEvent& event : ui.events()) {
            kinds.push_back(event.kind);
            if (event.kind == UiEvent::Kind::Message)
                text = event.text;
        }
        if (c.accepted) {
            EXPECT_EQ(kinds, std::vector<UiEvent::Kind>{UiEvent::Kind::Message}) << c.pressed;
            EXPECT_EQ(text, "Neue Drucktaste =  " + std::to_string(c.pressed));
        } else {
            EXPECT_EQ(kinds,
                      (std::vector<UiEvent::Kind>{UiEvent::Kind::Beep, UiEvent::Kind::Message}))
                << c.pressed;
            EXPECT_EQ(ui.events().front().beep, Beep::Default);
            EXPECT_EQ(text, "Taste nicht erlaubt !");
        }
    }
}

TEST(HotkeyQuery, Design) {
    offscreenApplication();
    THotkeyquery1 query;
    EXPECT_EQ(query.windowTitle(), QString::fromUtf8("Drucktaste definieren"));
    // 193 × 44 as designed, widened as far as its request needs in one line: the request
    // spans the client area and shows whole.
    const QLabel& request = *query.form.Label1;
    EXPECT_EQ(request.text(), QString::fromUtf8("Neue Drucktaste jetzt drücken !"));
    EXPECT_EQ(request.font().pointSize(), 10);
    EXPECT_EQ(query.height(), 44);
    EXPECT_GE(query.width(), 193);
    EXPECT_EQ(request.geometry(), query.rect());
    // horizontalAdvance measures the text on a single line. Where the font makes it wider than
    // 193, the window has to have grown, because the label is exactly as wide as the window.
    EXPECT_LE(QFontMetrics(request.font()).horizontalAdvance(request.text()), request.width());
}
