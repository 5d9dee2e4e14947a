// The user-interface service: stock message boxes, the input prompt, beeps, the busy pointer.
#pragma once

#include "platform/Services.h"

#include <string>

namespace kapturix::platform {

/// The toolkit's stock English titles and button labels; the message texts are the caller's.
inline constexpr const char* kConfirmTitle = "Confirm";
inline constexpr const char* kInformationTitle = "Information";
/// Title of the plain box and of the error box: the application's title.
inline constexpr const char* kApplicationTitle = "Kapturix";
inline constexpr const char* kYesButton = "&Yes";
inline constexpr const char* kNoButton = "&No";
inline constexpr const char* kOkButton = "OK";
inline constexpr const char* kCancelButton = "Cancel";

/// The system sounds that precede messages.
enum class Beep { Default, Question, Exclamation, Stop };

/// Message boxes and prompts. Every call is modal and runs on the user-interface thread.
/// Texts are UTF-8; a "\r" or "\r\n" in a text breaks the line as the caller wrote it.
class Ui {
public:
    virtual ~Ui() = default;

    /// Confirmation box titled "Confirm" with the buttons "&Yes" and "&No".
    /// True when the user chose Yes; closing the box otherwise counts as No.
    virtual bool confirm(const std::string& text) = 0;
    /// Information box titled "Information" with the button "OK".
    virtual void information(const std::string& text) = 0;
    /// Plain notice with the application's title and the button "OK".
    virtual void showMessage(const std::string& text) = 0;
    /// Input prompt with `caption` as title, `prompt` above a line edit holding `defaultText`,
    /// and "OK"/"Cancel". Returns the edited text on OK and `defaultText` on Cancel.
    virtual std::string inputBox(const std::string& caption, const std::string& prompt,
                                 const std::string& defaultText) = 0;
    /// The error box for an error that escaped a handler: the application's title, a stop
    /// icon and "OK". The program goes on afterwards.
    virtual void showError(const std::string& text) = 0;
    /// Sounds one of the system sounds; returns at once.
    virtual void beep(Beep which) = 0;

protected:
    friend class BusyPointer;
    /// Shows (true) or restores (false) the screen-wide busy pointer. Called by BusyPointer
    /// only, when the first guard starts and when the last one ends.
    virtual void setBusyPointer(bool shown) = 0;
};

/// The installed user-interface service.
inline Ui& ui() {
    return service<Ui>();
}

/// The text of the error being handled (call it inside a catch block) as the error box shows
/// it: the exception's own message, "Out of memory" for a failed allocation, "Unknown error"
/// for anything that is no exception of the standard library's kind.
std::string currentErrorText();

/// Shows the busy pointer for the guard's lifetime, however the work ends (exceptions
/// included). Guards nest: the pointer shows from the first guard to the end of the last.
class BusyPointer {
public:
    BusyPointer();
    ~BusyPointer();
    BusyPointer(const BusyPointer&) = delete;
    BusyPointer& operator=(const BusyPointer&) = delete;

    /// True while any guard lives. The print routine refuses to start while it is true.
    static bool shown();

private:
    Ui& owner_; // the service that showed the pointer also restores it
};

} // namespace kapturix::platform
