// The frame the window manager will put around one of the program's windows, asked before it
// is shown.
#include "platform/x11/X11WindowFrame.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QThread>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace kapturix::platform {
namespace {

xcb_atom_t atom(xcb_connection_t* c, const char* name) {
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t result = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return result;
}

// _NET_FRAME_EXTENTS of the window: left, right, top, bottom.
std::optional<FrameExtents> frameExtents(xcb_connection_t* c, xcb_window_t window,
                                         xcb_atom_t name) {
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        c, xcb_get_property(c, 0, window, name, XCB_ATOM_CARDINAL, 0, 4), nullptr);
    std::optional<FrameExtents> result;
    if (reply && reply->format == 32 && xcb_get_property_value_length(reply) == 16) {
        const auto* v = static_cast<const uint32_t*>(xcb_get_property_value(reply));
        result = FrameExtents{int(v[0]), int(v[2]), int(v[1]), int(v[3])};
    }
    std::free(reply);
    return result;
}

// Whether the window manager lists `feature` in the root window's _NET_SUPPORTED; false
// without a window manager.
bool supported(xcb_connection_t* c, xcb_window_t root, xcb_atom_t feature) {
    const xcb_atom_t list = atom(c, "_NET_SUPPORTED");
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        c, xcb_get_property(c, 0, root, list, XCB_ATOM_ATOM, 0, 4096), nullptr);
    bool found = false;
    if (reply && reply->format == 32) {
        const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply));
        const int count = xcb_get_property_value_length(reply) / 4;
        for (int i = 0; i < count && !found; ++i)
            found = atoms[i] == feature;
    }
    std::free(reply);
    return found;
}

} // namespace

std::optional<FrameExtents> expectedFrameExtents(WindowId window, int timeoutMs) {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11)
        return std::nullopt;
    xcb_connection_t* c = x11->connection();
    const xcb_atom_t request = atom(c, "_NET_REQUEST_FRAME_EXTENTS");
    const xcb_atom_t extents = atom(c, "_NET_FRAME_EXTENTS");
    if (request == XCB_ATOM_NONE || extents == XCB_ATOM_NONE)
        return std::nullopt;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    if (!supported(c, root, request))
        return std::nullopt; // nobody would answer: no waiting
    const auto id = xcb_window_t(window);
    xcb_client_message_event_t message;
    std::memset(&message, 0, sizeof message);
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = id;
    message.type = request;
    xcb_send_event(c, 0, root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&message));
    xcb_flush(c);

    // The window manager answers by setting the property; the replies of these reads come
    // back on their own, without taking events from the toolkit's queue.
    QElapsedTimer waited;
    waited.start();
    do {
        if (const std::optional<FrameExtents> device = frameExtents(c, id, extents))
            return device;
        QThread::msleep(5);
    } while (waited.elapsed() < timeoutMs);
    return std::nullopt;
}

} // namespace kapturix::platform
