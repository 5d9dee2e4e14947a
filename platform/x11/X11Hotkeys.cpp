// Global hotkeys as passive key grabs, with presses taken from Qt's xcb event stream.
#include "platform/x11/X11Hotkeys.h"

#include "hotkeys/VirtualKeys.h"

#include <QGuiApplication>
#include <QMetaObject>

#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace kapturix::platform {
namespace {

// Turns registered hotkeys into passive key grabs on the root window and reports their presses.
// Registration looks up a keycode in the mapping cached by readKeyboardMapping and grabs it once
// per lock-key state. The event filter matches key events on the root window against the
// registrations and queues the handler call. A changed mapping starts a timer that releases the
// grabs, reads the mapping afresh and grabs again. Without an X11 connection from Qt, connection_
// stays null and registration fails.
constexpr uint8_t kXkbNewKeyboardNotify = 0;
constexpr uint8_t kXkbMapNotify = 1;
// Modifier bits a hotkey may carry; the pointer buttons of the state are not part of it.
constexpr uint16_t kModifierBits = 0xff;

// Counts the screen number down while walking the screens, so screen 2 is found after two steps.
// Without a display it takes screen 0; a number past the last screen gives 0.
uint32_t rootWindowOf(xcb_connection_t* connection, Display* display) {
    int screenNumber = display ? DefaultScreen(display) : 0;
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (; it.rem; --screenNumber, xcb_screen_next(&it))
        if (screenNumber == 0)
            return it.data->root;
    return 0;
}

uint8_t xkbFirstEventOf(xcb_connection_t* connection) {
    const char name[] = "XKEYBOARD";
    xcb_query_extension_reply_t* reply = xcb_query_extension_reply(
        connection, xcb_query_extension(connection, std::strlen(name), name), nullptr);
    // 0 can stand for a missing extension because no event has that code: X uses it for errors.
    uint8_t first = reply && reply->present ? reply->first_event : 0;
    std::free(reply);
    return first;
}

} // namespace

X11Hotkeys::X11Hotkeys() {
    regrabTimer_.setSingleShot(true);
    // With interval 0 the timer fires from the event loop, after the filter has returned.
    regrabTimer_.setInterval(0);
    QObject::connect(&regrabTimer_, &QTimer::timeout, &context_, [this] { regrabAll(); });

    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection())
        return;
    connection_ = x11->connection();
    root_ = rootWindowOf(connection_, x11->display());
    xkbFirstEvent_ = xkbFirstEventOf(connection_);
    // Must come before the first registration: with an empty mapping keycodeFor finds no key.
    readKeyboardMapping();
    qGuiApp->installNativeEventFilter(this);
}

X11Hotkeys::~X11Hotkeys() {
    if (!connection_)
        return;
    // The connection belongs to Qt and outlives this object, so the grabs must be given back one
    // by one; closing it is not ours to do.
    for (auto& [id, registration] : registrations_)
        ungrab(registration);
    xcb_flush(connection_);
    if (qGuiApp)
        qGuiApp->removeNativeEventFilter(this);
}

// The old hotkey of this id goes first, so a failed call leaves the id with no hotkey at all.
bool X11Hotkeys::registerHotkey(int32_t id, unsigned modifiers, int32_t virtualKey) {
    unregisterHotkey(id);
    if (!connection_)
        return false;
    Registration registration{modifiers, virtualKey, 0, 0, {}};
    if (!grab(registration))
        return false;
    registrations_[id] = registration;
    return true;
}

// An unknown id is ignored. Without a connection nothing is ever registered, so the flush below is
// not reached with a null one.
void X11Hotkeys::unregisterHotkey(int32_t id) {
    auto it = registrations_.find(id);
    if (it == registrations_.end())
        return;
    ungrab(it->second);
    xcb_flush(connection_);
    registrations_.erase(it);
}

void X11Hotkeys::setPressHandler(PressHandler handler) {
    handler_ = std::move(handler);
}

int32_t X11Hotkeys::virtualKeyOfPress(uint32_t nativeScanCode, uint32_t nativeKey) {
    if (int32_t code = virtualKeyForKeysym(nativeKey))
        return code;
    // A keysym the table does not know: try what the key gives without any modifier.
    size_t index = (nativeScanCode - minKeycode_) * size_t(keysymsPerKeycode_);
    // A scan code below minKeycode_ wraps the unsigned subtraction, hence its own test; an empty
    // mapping fails the second one. With minKeycode_ 8 and 7 keysyms per keycode, scan code 38
    // gives index 210, the first column of its key.
    if (nativeScanCode < minKeycode_ || index >= keysyms_.size())
        return 0;
    return virtualKeyForKeysym(keysyms_[index]);
}

bool X11Hotkeys::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (eventType != "xcb_generic_event_t")
        return false;
    auto* event = static_cast<xcb_generic_event_t*>(message);
    // The top bit only marks events another client sent with SendEvent.
    const uint8_t type = event->response_type & 0x7f;
    if (type == XCB_KEY_PRESS || type == XCB_KEY_RELEASE) {
        auto* key = reinterpret_cast<xcb_key_press_event_t*>(event);
        // The grabs are made with owner_events 0, so their events name the root window even while
        // a window of the program has the focus. Other key events are ordinary typing and go on to
        // Qt.
        if (key->event != root_)
            return false;
        // With Num Lock on Mod2 (0x10) and lit, Ctrl+Alt arrives as 0x1c and becomes 0x0c, the
        // value grab stored in xModifiers.
        const uint16_t state = key->state & kModifierBits & ~(XCB_MOD_MASK_LOCK | numLockMask_);
        for (const auto& [id, registration] : registrations_) {
            // A registration whose last grab failed may still carry a keycode, so the empty grab
            // list is what rules it out.
            if (registration.grabs.empty() || registration.keycode != key->detail ||
                registration.xModifiers != state)
                continue;
            if (type == XCB_KEY_PRESS) {
                // The cycle runs modal loops; start it from the event loop, not from inside
                // Qt's event reading.
                const int32_t pressed = id;
                QMetaObject::invokeMethod(
                    &context_,
                    [this, pressed] {
                        if (handler_)
                            handler_(pressed);
                    },
                    Qt::QueuedConnection);
            }
            // The release is swallowed like the press, so Qt sees neither half of a hotkey.
            return true;
        }
        return false;
    }
    if (type == XCB_MAPPING_NOTIFY) {
        auto* mapping = reinterpret_cast<xcb_mapping_notify_event_t*>(event);
        if (mapping->request != XCB_MAPPING_POINTER)
            regrabTimer_.start();
    } else if (xkbFirstEvent_ && type == xkbFirstEvent_) {
        // All XKB events share one event code; their kind is in the second byte, which the generic
        // event calls pad0.
        const uint8_t xkbType = event->pad0;
        if (xkbType == kXkbNewKeyboardNotify || xkbType == kXkbMapNotify)
            regrabTimer_.start();
    }
    return false;
}

void X11Hotkeys::readKeyboardMapping() {
    const xcb_setup_t* setup = xcb_get_setup(connection_);
    minKeycode_ = setup->min_keycode;
    // X keycodes lie between 8 and 255, so the count is at most 248 and fits.
    const uint8_t count = setup->max_keycode - setup->min_keycode + 1;
    // Cleared first, so that a failed request leaves no key to be found rather than the keys of an
    // old mapping.
    keysyms_.clear();
    keysymsPerKeycode_ = 0;
    if (auto* reply = xcb_get_keyboard_mapping_reply(
            connection_, xcb_get_keyboard_mapping(connection_, minKeycode_, count), nullptr)) {
        const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(reply);
        keysyms_.assign(syms, syms + xcb_get_keyboard_mapping_keysyms_length(reply));
        keysymsPerKeycode_ = reply->keysyms_per_keycode;
        std::free(reply);
    }

    // Num Lock sits on whichever modifier the mapping gives its key.
    numLockMask_ = 0;
    if (auto* reply = xcb_get_modifier_mapping_reply(
            connection_, xcb_get_modifier_mapping(connection_), nullptr)) {
        const xcb_keycode_t* keycodes = xcb_get_modifier_mapping_keycodes(reply);
        const int perModifier = reply->keycodes_per_modifier;
        for (int modifier = 0; modifier < 8; ++modifier) {
            for (int i = 0; i < perModifier; ++i) {
                const xcb_keycode_t keycode = keycodes[modifier * perModifier + i];
                // Unused slots of the modifier mapping hold keycode 0, which would wrap the
                // subtraction below.
                if (keycode < minKeycode_ || keysymsPerKeycode_ == 0)
                    continue;
                const size_t base = (keycode - minKeycode_) * size_t(keysymsPerKeycode_);
                for (size_t column = 0; column < keysymsPerKeycode_; ++column)
                    if (base + column < keysyms_.size() && keysyms_[base + column] == XK_Num_Lock)
                        numLockMask_ = uint16_t(1u << modifier);
            }
        }
        std::free(reply);
    }
}

// Goes through the mapping twice, first by each key's first column alone, then by all columns.
// Within a pass the order of the wanted keysyms decides, then the lowest keycode. Returns 0 when
// no key gives any of them.
uint8_t X11Hotkeys::keycodeFor(int32_t virtualKey) const {
    if (keysymsPerKeycode_ == 0)
        return 0;
    const size_t keycodes = keysyms_.size() / keysymsPerKeycode_;
    const std::vector<uint32_t> wanted = keysymsForVirtualKey(virtualKey);
    // A key that gives the keysym unmodified wins over one that gives it on another level
    // (the comma key's shifted "<" must not stand for the key of its own).
    for (size_t columns : {size_t(1), size_t(keysymsPerKeycode_)})
        for (uint32_t keysym : wanted)
            for (size_t keycode = 0; keycode < keycodes; ++keycode)
                for (size_t column = 0; column < columns; ++column)
                    if (keysyms_[keycode * keysymsPerKeycode_ + column] == keysym)
                        return uint8_t(minKeycode_ + keycode);
    return 0;
}

std::vector<uint16_t> X11Hotkeys::lockCombinations() const {
    // A passive grab matches the modifier state exactly, so each lock state needs its own. With
    // Num Lock on Mod2 the list is 0, 0x02, 0x10 and 0x12.
    std::vector<uint16_t> combinations = {0, XCB_MOD_MASK_LOCK};
    if (numLockMask_ && numLockMask_ != XCB_MOD_MASK_LOCK) {
        combinations.push_back(numLockMask_);
        combinations.push_back(numLockMask_ | XCB_MOD_MASK_LOCK);
    }
    return combinations;
}

// Expects an empty grab list, since successful grabs are appended: callers pass a new registration
// or one just ungrabbed.
bool X11Hotkeys::grab(Registration& registration) {
    registration.keycode = keycodeFor(registration.virtualKey);
    registration.xModifiers = ((registration.modifiers & HotkeyAlt) ? XCB_MOD_MASK_1 : 0) |
                              ((registration.modifiers & HotkeyControl) ? XCB_MOD_MASK_CONTROL : 0);
    // Keycode 0 means any key to the X server, so it must never reach the request.
    if (!registration.keycode)
        return false;
    std::vector<std::pair<uint16_t, xcb_void_cookie_t>> requests;
    // All requests are sent before the first answer is awaited, which spares a round trip for
    // each.
    for (uint16_t locks : lockCombinations()) {
        const uint16_t modifiers = registration.xModifiers | locks;
        requests.emplace_back(
            modifiers, xcb_grab_key_checked(connection_, 0, root_, modifiers, registration.keycode,
                                            XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    }
    // A combination that another client holds fails with BadAccess; all or nothing, so the
    // key never works only with some lock keys lit.
    bool complete = true;
    for (auto& [modifiers, cookie] : requests) {
        if (xcb_generic_error_t* error = xcb_request_check(connection_, cookie)) {
            std::free(error);
            complete = false;
        } else {
            registration.grabs.push_back({registration.keycode, modifiers});
        }
    }
    if (!complete)
        ungrab(registration);
    xcb_flush(connection_);
    return complete;
}

// Releases by the keycodes recorded at grab time, so it still works after the mapping has changed.
// It only queues the requests; callers flush.
void X11Hotkeys::ungrab(Registration& registration) {
    for (const Grab& grab : registration.grabs)
        xcb_ungrab_key(connection_, grab.keycode, root_, grab.modifiers);
    registration.grabs.clear();
}

void X11Hotkeys::regrabAll() {
    // Every old grab goes before the first new one: two hotkeys may have swapped keycodes, and a
    // late release would then undo the other's fresh grab.
    for (auto& [id, registration] : registrations_)
        ungrab(registration);
    readKeyboardMapping();
    for (auto& [id, registration] : registrations_)
        grab(registration); // a key that left the keyboard stays registered without a grab
    xcb_flush(connection_);
}

} // namespace kapturix::platform
