// kelvrin-map-watch: how long until a process's window is mapped on the X
// display, timed from X events rather than by polling, for scripts/measure.sh.
//
//   kelvrin-map-watch spawn [--log FILE] PROGRAM [ARGS...]
//       starts PROGRAM (its output appended to FILE) and prints "pid N", then
//       "mapped MS" once the first window of that process is mapped (MS:
//       milliseconds since the spawn). PROGRAM keeps running when this exits.
//   kelvrin-map-watch key PID KEYS [ROUNDS]
//       the windows of process PID toggle with KEYS (an xdotool key name such
//       as ctrl+alt+c): hides them with the key if they are shown, then times
//       the key sent by xdotool until a window of PID is mapped again, ROUNDS
//       times (default 5), one "mapped MS" line per round. The time includes
//       starting xdotool.
//
// Exits 1 when a window does not appear (or disappear) within 20 s.
#include <xcb/xcb.h>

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
#include <poll.h>
#include <sys/syscall.h>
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

struct KeyTiming
{
    double mapped = 0;
    double xdotool = 0;
};

// Sends the key and waits for one of the windows to be mapped (or unmapped),
// and for xdotool to exit; the milliseconds of both from the key's sending,
// or nothing on time-out.
std::optional<KeyTiming> pressAndWait(const Display &display, const std::set<xcb_window_t> &windows, const char *keys,
                                      std::uint8_t awaitedType)
{
    const char *argv[] = {"xdotool", "key", keys, nullptr};
    const Clock::time_point start = Clock::now();
    const pid_t child = spawn(std::vector<char *>{const_cast<char *>(argv[0]), const_cast<char *>(argv[1]),
                                                  const_cast<char *>(argv[2]), nullptr});
    if (child < 0)
        return std::nullopt;
    const int childFd = int(::syscall(SYS_pidfd_open, child, 0));
    std::optional<double> mapped;
    std::optional<double> exited;
    const Clock::time_point deadline = start + kTimeout;
    while (!mapped || !exited) {
        while (!mapped) {
            xcb_generic_event_t *event = xcb_poll_for_event(display.connection);
            if (!event)
                break;
            const std::uint8_t type = event->response_type & 0x7f;
            xcb_window_t window = 0;
            if (type == XCB_MAP_NOTIFY)
                window = reinterpret_cast<xcb_map_notify_event_t *>(event)->window;
            else if (type == XCB_UNMAP_NOTIFY)
                window = reinterpret_cast<xcb_unmap_notify_event_t *>(event)->window;
            std::free(event);
            if (type == awaitedType && windows.count(window))
                mapped = millisecondsSince(start);
        }
        if (mapped && exited)
            break;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0 || xcb_connection_has_error(display.connection))
            break;
        pollfd descriptors[2] = {{xcb_get_file_descriptor(display.connection), POLLIN, 0}, {childFd, POLLIN, 0}};
        ::poll(descriptors, childFd >= 0 && !exited ? 2 : 1, int(left));
        if (!exited && (childFd < 0 || (descriptors[1].revents & POLLIN))) {
            ::waitpid(child, nullptr, 0);
            exited = millisecondsSince(start);
        }
    }
    if (childFd >= 0)
        ::close(childFd);
    if (!exited)
        ::waitpid(child, nullptr, 0);
    if (!mapped)
        return std::nullopt;
    return KeyTiming{*mapped, exited.value_or(0)};
}

int runKey(Display &display, pid_t pid, const char *keys, int rounds)
{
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
        if (shown && !pressAndWait(display, windows, keys, XCB_UNMAP_NOTIFY)) {
            std::fprintf(stderr, "kelvrin-map-watch: %s did not hide the windows of pid %d\n", keys, int(pid));
            return 1;
        }
        // Lets the app settle after hiding, as a user's second press would.
        ::usleep(300'000);
        const std::optional<KeyTiming> timing = pressAndWait(display, windows, keys, XCB_MAP_NOTIFY);
        if (!timing) {
            std::fprintf(stderr, "kelvrin-map-watch: %s did not show a window of pid %d\n", keys, int(pid));
            return 1;
        }
        std::printf("mapped %.1f xdotool %.1f\n", timing->mapped, timing->xdotool);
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
