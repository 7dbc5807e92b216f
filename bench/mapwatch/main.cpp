// kelvrin-map-watch: how long until a process's window is mapped on the X
// display, timed from X events rather than by polling, for scripts/measure.sh.
//
//   kelvrin-map-watch spawn [--log FILE] PROGRAM [ARGS...]
//       starts PROGRAM (its output appended to FILE) and prints "pid N", then
//       "mapped MS" once the first window of that process is mapped (MS:
//       milliseconds since the spawn). PROGRAM keeps running when this exits.
//   kelvrin-map-watch key PID KEYS [ROUNDS]
//       the windows of process PID toggle with KEYS (modifiers and one key
//       joined by "+", such as ctrl+alt+c): hides them with the key if they are
//       shown, then times the key until a window of PID is mapped again, ROUNDS
//       times (default 5), one "mapped MS hidden MS" line per round: from the
//       flush of the fake key press to the MapNotify (and, for the hiding
//       press before it, to the UnmapNotify). The key is sent through the
//       XTEST extension on this program's own connection, so no helper
//       process's start-up is in the figure.
//
// Exits 1 when a window does not appear (or disappear) within 20 s.
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <fcntl.h>
#include <strings.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kTimeout = std::chrono::seconds(20);

template<typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

struct Display
{
    xcb_connection_t *connection = nullptr;
    xcb_window_t root = 0;
    xcb_atom_t pidAtom = 0;
};

xcb_atom_t internAtom(xcb_connection_t *connection, const char *name)
{
    Reply<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, std::uint16_t(std::strlen(name)), name), nullptr),
        &std::free);
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

std::optional<pid_t> windowPid(const Display &display, xcb_window_t window)
{
    Reply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(display.connection,
                               xcb_get_property(display.connection, 0, window, display.pidAtom, XCB_ATOM_CARDINAL, 0, 1),
                               nullptr),
        &std::free);
    if (!reply || xcb_get_property_value_length(reply.get()) < 4)
        return std::nullopt;
    return pid_t(*static_cast<std::uint32_t *>(xcb_get_property_value(reply.get())));
}

bool isViewable(const Display &display, xcb_window_t window)
{
    Reply<xcb_get_window_attributes_reply_t> reply(
        xcb_get_window_attributes_reply(display.connection, xcb_get_window_attributes(display.connection, window), nullptr),
        &std::free);
    return reply && reply->map_state != XCB_MAP_STATE_UNMAPPED;
}

void selectEvents(const Display &display, xcb_window_t window, std::uint32_t mask)
{
    xcb_change_window_attributes(display.connection, window, XCB_CW_EVENT_MASK, &mask);
}

// Waits for the next event until the deadline; null when it passed or the connection broke.
xcb_generic_event_t *nextEvent(const Display &display, Clock::time_point deadline)
{
    while (true) {
        if (xcb_generic_event_t *event = xcb_poll_for_event(display.connection))
            return event;
        if (xcb_connection_has_error(display.connection))
            return nullptr;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return nullptr;
        pollfd descriptor{xcb_get_file_descriptor(display.connection), POLLIN, 0};
        ::poll(&descriptor, 1, int(left));
    }
}

double millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

pid_t spawn(const std::vector<char *> &argv, const char *log = nullptr)
{
    const pid_t child = ::fork();
    if (child == 0) {
        if (log) {
            const int out = ::open(log, O_WRONLY | O_CREAT | O_APPEND, 0600);
            if (out >= 0) {
                ::dup2(out, STDOUT_FILENO);
                ::dup2(out, STDERR_FILENO);
                ::close(out);
            }
        }
        ::execvp(argv[0], argv.data());
        std::perror("kelvrin-map-watch: exec");
        ::_exit(127);
    }
    return child;
}

int runSpawn(Display &display, std::vector<char *> argv)
{
    const char *log = nullptr;
    if (argv.size() >= 2 && std::strcmp(argv[0], "--log") == 0) {
        log = argv[1];
        argv.erase(argv.begin(), argv.begin() + 2);
    }
    if (argv.empty())
        return 2;
    argv.push_back(nullptr);
    // Top-level windows are created as children of the root; each one is then
    // watched on its own, since a reparenting window manager maps it inside its frame.
    selectEvents(display, display.root, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY);
    free(xcb_get_input_focus_reply(display.connection, xcb_get_input_focus(display.connection), nullptr));

    const Clock::time_point start = Clock::now();
    const pid_t child = spawn(argv, log);
    if (child < 0) {
        std::perror("kelvrin-map-watch: fork");
        return 1;
    }
    std::printf("pid %d\n", int(child));
    std::fflush(stdout);

    const Clock::time_point deadline = start + kTimeout;
    while (xcb_generic_event_t *event = nextEvent(display, deadline)) {
        const std::uint8_t type = event->response_type & 0x7f;
        std::optional<xcb_window_t> mapped;
        if (type == XCB_CREATE_NOTIFY) {
            const auto *created = reinterpret_cast<xcb_create_notify_event_t *>(event);
            if (created->parent == display.root) {
                selectEvents(display, created->window, XCB_EVENT_MASK_STRUCTURE_NOTIFY);
                // Mapped before the selection took effect: count it now.
                if (isViewable(display, created->window))
                    mapped = created->window;
            }
        } else if (type == XCB_MAP_NOTIFY) {
            mapped = reinterpret_cast<xcb_map_notify_event_t *>(event)->window;
        }
        std::free(event);
        if (mapped && windowPid(display, *mapped) == child) {
            std::printf("mapped %.1f\n", millisecondsSince(start));
            return 0;
        }
    }
    std::fprintf(stderr, "kelvrin-map-watch: no window of pid %d was mapped within 20 s\n", int(child));
    return 1;
}

// The windows of the process among the root's children and their children
// (a window manager's frames hold the managed windows).
std::set<xcb_window_t> windowsOf(const Display &display, pid_t pid)
{
    std::set<xcb_window_t> found;
    std::vector<xcb_window_t> level{display.root};
    for (int depth = 0; depth < 2; ++depth) {
        std::vector<xcb_window_t> next;
        for (xcb_window_t parent : level) {
            Reply<xcb_query_tree_reply_t> tree(
                xcb_query_tree_reply(display.connection, xcb_query_tree(display.connection, parent), nullptr), &std::free);
            if (!tree)
                continue;
            const xcb_window_t *children = xcb_query_tree_children(tree.get());
            for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
                if (windowPid(display, children[i]) == pid)
                    found.insert(children[i]);
                next.push_back(children[i]);
            }
        }
        level = std::move(next);
    }
    return found;
}

// The keycodes of KEYS ("ctrl+alt+c"): modifiers first, the key last; empty
// when a name has no key on this display's keyboard map.
std::vector<xcb_keycode_t> keycodesOf(const Display &display, const std::string &keys)
{
    struct Named
    {
        const char *name;
        xcb_keysym_t keysym;
    };
    static constexpr Named kNamed[] = {
        {"ctrl", 0xffe3},   {"control", 0xffe3}, {"alt", 0xffe9},    {"shift", 0xffe1},  {"super", 0xffeb},
        {"Return", 0xff0d}, {"space", 0x20},     {"comma", 0x2c},    {"period", 0x2e},   {"slash", 0x2f},
        {"Escape", 0xff1b}, {"Tab", 0xff09},     {"Left", 0xff51},   {"Up", 0xff52},     {"Right", 0xff53},
        {"Down", 0xff54},
    };
    std::unique_ptr<xcb_key_symbols_t, decltype(&xcb_key_symbols_free)> symbols(xcb_key_symbols_alloc(display.connection),
                                                                                &xcb_key_symbols_free);
    std::vector<xcb_keycode_t> codes;
    std::size_t from = 0;
    while (from <= keys.size()) {
        const std::size_t plus = keys.find('+', from);
        const std::string name = keys.substr(from, plus == std::string::npos ? std::string::npos : plus - from);
        from = plus == std::string::npos ? keys.size() + 1 : plus + 1;
        std::optional<xcb_keysym_t> keysym;
        for (const Named &named : kNamed) {
            if (strcasecmp(named.name, name.c_str()) == 0)
                keysym = named.keysym;
        }
        // A single letter or digit is its own keysym (lower case, as unshifted).
        if (!keysym && name.size() == 1 && std::isprint(static_cast<unsigned char>(name[0])))
            keysym = xcb_keysym_t(std::tolower(static_cast<unsigned char>(name[0])));
        if (!keysym || !symbols)
            return {};
        std::unique_ptr<xcb_keycode_t, decltype(&std::free)> found(xcb_key_symbols_get_keycode(symbols.get(), *keysym),
                                                                   &std::free);
        if (!found || found.get()[0] == XCB_NO_SYMBOL)
            return {};
        codes.push_back(found.get()[0]);
    }
    return codes;
}

// Presses the keys in order (the last one is the key itself) and flushes; the
// moment of the flush is returned. The releases follow at once, in reverse,
// after that moment.
Clock::time_point sendKeys(const Display &display, const std::vector<xcb_keycode_t> &codes)
{
    for (xcb_keycode_t code : codes)
        xcb_test_fake_input(display.connection, XCB_KEY_PRESS, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_flush(display.connection);
    const Clock::time_point pressed = Clock::now();
    for (auto code = codes.rbegin(); code != codes.rend(); ++code)
        xcb_test_fake_input(display.connection, XCB_KEY_RELEASE, *code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_flush(display.connection);
    return pressed;
}

// Sends the key and waits for one of the windows to be mapped (or unmapped);
// the milliseconds from the key press's flush, or nothing on time-out.
std::optional<double> pressAndWait(const Display &display, const std::set<xcb_window_t> &windows,
                                   const std::vector<xcb_keycode_t> &codes, std::uint8_t awaitedType)
{
    // Events left over from earlier rounds must not count for this one.
    while (xcb_generic_event_t *stale = xcb_poll_for_event(display.connection))
        std::free(stale);
    const Clock::time_point pressed = sendKeys(display, codes);
    const Clock::time_point deadline = pressed + kTimeout;
    while (xcb_generic_event_t *event = nextEvent(display, deadline)) {
        const std::uint8_t type = event->response_type & 0x7f;
        xcb_window_t window = 0;
        if (type == XCB_MAP_NOTIFY)
            window = reinterpret_cast<xcb_map_notify_event_t *>(event)->window;
        else if (type == XCB_UNMAP_NOTIFY)
            window = reinterpret_cast<xcb_unmap_notify_event_t *>(event)->window;
        std::free(event);
        if (type == awaitedType && windows.count(window))
            return millisecondsSince(pressed);
    }
    return std::nullopt;
}

bool hasXTest(const Display &display)
{
    Reply<xcb_test_get_version_reply_t> reply(
        xcb_test_get_version_reply(display.connection, xcb_test_get_version(display.connection, 2, 2), nullptr),
        &std::free);
    return reply != nullptr;
}

int runKey(Display &display, pid_t pid, const char *keys, int rounds)
{
    if (!hasXTest(display)) {
        std::fprintf(stderr, "kelvrin-map-watch: the X server has no XTEST extension\n");
        return 1;
    }
    const std::vector<xcb_keycode_t> codes = keycodesOf(display, keys);
    if (codes.empty()) {
        std::fprintf(stderr, "kelvrin-map-watch: %s has no keys on this keyboard map\n", keys);
        return 1;
    }
    const std::set<xcb_window_t> windows = windowsOf(display, pid);
    if (windows.empty()) {
        std::fprintf(stderr, "kelvrin-map-watch: pid %d has no window\n", int(pid));
        return 1;
    }
    for (xcb_window_t window : windows)
        selectEvents(display, window, XCB_EVENT_MASK_STRUCTURE_NOTIFY);
    free(xcb_get_input_focus_reply(display.connection, xcb_get_input_focus(display.connection), nullptr));

    for (int round = 0; round < rounds; ++round) {
        bool shown = false;
        for (xcb_window_t window : windows)
            shown = shown || isViewable(display, window);
        std::optional<double> hidden;
        if (shown) {
            hidden = pressAndWait(display, windows, codes, XCB_UNMAP_NOTIFY);
            if (!hidden) {
                std::fprintf(stderr, "kelvrin-map-watch: %s did not hide the windows of pid %d\n", keys, int(pid));
                return 1;
            }
        }
        // Lets the app settle after hiding, as a user's second press would.
        ::usleep(300'000);
        const std::optional<double> mapped = pressAndWait(display, windows, codes, XCB_MAP_NOTIFY);
        if (!mapped) {
            std::fprintf(stderr, "kelvrin-map-watch: %s did not show a window of pid %d\n", keys, int(pid));
            return 1;
        }
        if (hidden)
            std::printf("mapped %.1f hidden %.1f\n", *mapped, *hidden);
        else
            std::printf("mapped %.1f hidden -\n", *mapped);
        std::fflush(stdout);
        ::usleep(300'000);
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: kelvrin-map-watch spawn [--log FILE] PROGRAM [ARGS...] | key PID KEYS [ROUNDS]\n");
        return 2;
    }
    Display display;
    int screenNumber = 0;
    display.connection = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(display.connection)) {
        std::fprintf(stderr, "kelvrin-map-watch: cannot connect to the X display\n");
        return 1;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(display.connection));
    for (int i = 0; i < screenNumber; ++i)
        xcb_screen_next(&screens);
    display.root = screens.data->root;
    display.pidAtom = internAtom(display.connection, "_NET_WM_PID");

    int status = 2;
    const std::string mode = argv[1];
    if (mode == "spawn")
        status = runSpawn(display, std::vector<char *>(argv + 2, argv + argc));
    else if (mode == "key" && argc >= 4)
        status = runKey(display, pid_t(std::atoi(argv[2])), argv[3], argc >= 5 ? std::atoi(argv[4]) : 5);
    else
        std::fprintf(stderr, "kelvrin-map-watch: unknown mode %s\n", argv[1]);
    xcb_disconnect(display.connection);
    return status;
}
