// A user-interface service for tests: answers prompts from a script and records every call.
#pragma once

#include "platform/Ui.h"

#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace kapturix::platform {

/// One call the code under test made, with what it would have shown.
struct UiEvent {
    enum class Kind { Confirmation, Information, Message, Input, Error, Beep };
    Kind kind = Kind::Message;
    std::string title;
    std::string text; ///< the message, or the input prompt
    std::vector<std::string> buttons;
    Beep beep = Beep::Default; ///< for Kind::Beep
    std::string defaultText;   ///< for Kind::Input
    std::string answer;        ///< "&Yes"/"&No" for a confirmation, the returned text for input
    bool answered = true;      ///< false when no scripted answer was queued

    bool operator==(const UiEvent& other) const;
};

/// Confirmations take their answers from one queue and input prompts from another; a prompt
/// that finds its queue empty is recorded as unanswered and answered No (or Cancel).
/// Needs no display.
class ScriptedUi : public Ui {
public:
    /// Queues the answer to the next confirmation.
    void answerConfirmation(bool yes);
    /// Queues OK with `text` for the next input prompt, or Cancel when nothing is given.
    void answerInput(std::optional<std::string> text);

    const std::vector<UiEvent>& events() const { return events_; }
    void clearEvents() { events_.clear(); }
    /// True while the busy pointer would show.
    bool busyPointerShown() const { return busy_; }
    /// How often the busy pointer was switched on.
    int busyPointerShownCount() const { return busyCount_; }

    bool confirm(const std::string& text) override;
    void information(const std::string& text) override;
    void showMessage(const std::string& text) override;
    std::string inputBox(const std::string& caption, const std::string& prompt,
                         const std::string& defaultText) override;
    void showError(const std::string& text) override;
    void beep(Beep which) override;

protected:
    void setBusyPointer(bool shown) override;

private:
    std::deque<bool> confirmations_;
    std::deque<std::optional<std::string>> inputs_;
    std::vector<UiEvent> events_;
    bool busy_ = false;
    int busyCount_ = 0;
};

} // namespace kapturix::platform
