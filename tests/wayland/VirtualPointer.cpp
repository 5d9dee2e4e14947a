// A pointer device for the headless sway: a wlroots virtual pointer driven from standard input.
//
// The headless compositor has no input devices, so its seat offers no pointer to windows, and
// sway's own `seat - cursor` commands send a window no motion while a button is down. This
// program adds a virtual pointer (zwlr_virtual_pointer_manager_v1) to the seat, prints "ready"
// once the compositor has it, then reads one command a line and answers "ok" once the
// compositor has taken it:
//   move X Y W H   to (X, Y) of a W × H box (the layout's logical pixels: sway maps the
//                  pointer onto the whole layout)
//   press | release   the left button
// It ends, taking the device away, when its input ends. The protocol's two interfaces are
// written out here, as Debian ships no XML of them.
#include <wayland-client.h>

#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

const wl_interface* kNoTypes[8] = {};

const wl_interface* managerCreateTypes[2];

const wl_message kPointerRequests[] = {
    {"motion", "uff", kNoTypes},   {"motion_absolute", "uuuuu", kNoTypes},
    {"button", "uuu", kNoTypes},   {"axis", "uuf", kNoTypes},
    {"frame", "", kNoTypes},       {"axis_source", "u", kNoTypes},
    {"axis_stop", "uu", kNoTypes}, {"axis_discrete", "uufi", kNoTypes},
    {"destroy", "", kNoTypes},
};

const wl_interface kPointerInterface = {"zwlr_virtual_pointer_v1", 1, 9,
                                        kPointerRequests,          0, nullptr};

const wl_message kManagerRequests[] = {
    {"create_virtual_pointer", "?on", managerCreateTypes},
    {"destroy", "", kNoTypes},
};

const wl_interface kManagerInterface = {
    "zwlr_virtual_pointer_manager_v1", 1, 2, kManagerRequests, 0, nullptr};

struct Globals {
    wl_seat* seat = nullptr;
    wl_proxy* manager = nullptr;
};

void announced(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
    auto* globals = static_cast<Globals*>(data);
    if (std::strcmp(interface, wl_seat_interface.name) == 0 && !globals->seat)
        globals->seat =
            static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    if (std::strcmp(interface, kManagerInterface.name) == 0 && !globals->manager)
        globals->manager =
            static_cast<wl_proxy*>(wl_registry_bind(registry, name, &kManagerInterface, 1));
}

void removed(void*, wl_registry*, uint32_t) {}

const wl_registry_listener kRegistryListener = {announced, removed};

uint32_t now() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return uint32_t(t.tv_sec * 1000 + t.tv_nsec / 1000000);
}

} // namespace

int main() {
    managerCreateTypes[0] = &wl_seat_interface;
    managerCreateTypes[1] = &kPointerInterface;
    wl_display* display = wl_display_connect(nullptr);
    if (!display) {
        std::fprintf(stderr, "virtual pointer: cannot reach the Wayland display\n");
        return 1;
    }
    Globals globals;
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &kRegistryListener, &globals);
    wl_display_roundtrip(display);
    if (!globals.seat || !globals.manager) {
        std::fprintf(stderr, "virtual pointer: the compositor offers no %s\n",
                     globals.seat ? kManagerInterface.name : "seat");
        return 1;
    }
    wl_proxy* pointer =
        wl_proxy_marshal_constructor(globals.manager, 0, &kPointerInterface, globals.seat, nullptr);
    if (!pointer || wl_display_roundtrip(display) < 0) {
        std::fprintf(stderr, "virtual pointer: the compositor refused it\n");
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    constexpr uint32_t kLeftButton = 0x110; // BTN_LEFT
    char line[128];
    while (std::fgets(line, sizeof line, stdin)) {
        unsigned x = 0, y = 0, width = 0, height = 0;
        const uint32_t time = now();
        if (std::sscanf(line, "move %u %u %u %u", &x, &y, &width, &height) == 4)
            wl_proxy_marshal(pointer, 1, time, x, y, width, height); // motion_absolute
        else if (std::strncmp(line, "press", 5) == 0)
            wl_proxy_marshal(pointer, 2, time, kLeftButton, 1u); // button, pressed
        else if (std::strncmp(line, "release", 7) == 0)
            wl_proxy_marshal(pointer, 2, time, kLeftButton, 0u);
        else {
            std::printf("unknown command\n");
            std::fflush(stdout);
            continue;
        }
        wl_proxy_marshal(pointer, 4); // frame
        if (wl_display_roundtrip(display) < 0)
            return 1;
        std::printf("ok\n");
        std::fflush(stdout);
    }
    wl_proxy_marshal(pointer, 8); // destroy
    wl_proxy_destroy(pointer);
    wl_display_roundtrip(display);
    wl_display_disconnect(display);
    return 0;
}
