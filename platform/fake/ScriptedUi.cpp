// The scripted user-interface service for tests.
#include "platform/fake/ScriptedUi.h"

namespace kapturix::platform {
namespace {

// Replaces the dialogs with a script: a call is turned into an event holding what the user would
// have seen, prompts take their answer from the front of a queue, and the finished event is
// appended to the log. Answers have to be queued before the code under test asks, because an empty
// queue does not block but gives the negative answer.
UiEvent makeEvent(UiEvent::Kind kind, const char* title, const std::string& text,
                  std::vector<std::string> buttons) {
    UiEvent event;
    event.kind = kind;
    event.title = title;
    event.text = text;
    event.buttons = std::move(buttons);
    return event;
}

} // namespace

bool UiEvent::operator==(const UiEvent& other) const {
    // Fields that do not apply to a kind keep their defaults but are compared as well, so an
    // expected event must leave them untouched.
    return kind == other.kind && title == other.title && text == other.text &&
           buttons == other.buttons && beep == other.beep && defaultText == other.defaultText &&
           answer == other.answer && answered == other.answered;
}

void ScriptedUi::answerConfirmation(bool yes) {
    confirmations_.push_back(yes);
}

void ScriptedUi::answerInput(std::optional<std::string> text) {
    inputs_.push_back(std::move(text));
}

bool ScriptedUi::confirm(const std::string& text) {
    UiEvent event =
        makeEvent(UiEvent::Kind::Confirmation, kConfirmTitle, text, {kYesButton, kNoButton});
    bool yes = false;
    if (confirmations_.empty()) {
        event.answered = false;
    } else {
        yes = confirmations_.front();
        confirmations_.pop_front();
    }
    event.answer = yes ? kYesButton : kNoButton;
    // The log stores a copy, so the answer has to be filled in before this.
    events_.push_back(event);
    return yes;
}

void ScriptedUi::information(const std::string& text) {
    events_.push_back(makeEvent(UiEvent::Kind::Information, kInformationTitle, text, {kOkButton}));
}

void ScriptedUi::showMessage(const std::string& text) {
    events_.push_back(makeEvent(UiEvent::Kind::Message, kApplicationTitle, text, {kOkButton}));
}

void ScriptedUi::showError(const std::string& text) {
    events_.push_back(makeEvent(UiEvent::Kind::Error, kApplicationTitle, text, {kOkButton}));
}

std::string ScriptedUi::inputBox(const std::string& caption, const std::string& prompt,
                                 const std::string& defaultText) {
    UiEvent event = makeEvent(UiEvent::Kind::Input, "", prompt, {kOkButton, kCancelButton});
    // The caption is set here because makeEvent() takes its title as a C string.
    event.title = caption;
    event.defaultText = defaultText;
    std::optional<std::string> typed;
    if (inputs_.empty()) {
        event.answered = false;
    } else {
        typed = inputs_.front();
        inputs_.pop_front();
    }
    // A scripted Cancel and an empty queue both return the default; only `answered` tells them
    // apart. An empty typed text counts as OK and is returned as it is.
    event.answer = typed ? *typed : defaultText;
    events_.push_back(event);
    return event.answer;
}

void ScriptedUi::beep(Beep which) {
    UiEvent event;
    event.kind = UiEvent::Kind::Beep;
    event.beep = which;
    events_.push_back(event);
}

void ScriptedUi::setBusyPointer(bool shown) {
    busy_ = shown;
    // Only switching on is counted. BusyPointer calls this for the outermost guard, so two nested
    // guards add 1.
    if (shown)
        ++busyCount_;
}

} // namespace kapturix::platform
