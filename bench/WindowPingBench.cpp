// The real application binary under an X server (run it inside `xvfb-run`), each run on a fresh
// private sandbox home: how long the main thread stops answering, and how soon the window shows
// its content.
//
// The window answers the window manager's _NET_WM_PING from the main thread, so a late answer is
// a main-thread stall. This probe sends one ping every 5 ms from the moment the window is mapped
// and records each reply's delay. It starts the program, waits for the start-up check and the
// quick scan it starts, then clicks (real pointer events through XTest): the close button of the
// scan's summary, the clean page in the sidebar and "Deep scan". It waits for the deep scan's
// result (the program's ZELVO_TRACE lines) and keeps pinging for two seconds while it is shown.
//
// The start is watched from outside, on the X server, from the fork: the window's mapping (the
// server's MapNotify) and its first content, the first drawing into the window (the DAMAGE
// extension's report) after which a grab of it holds page text (many distinct colours, as
// anti-aliased text gives). Beside them: when main() began (the earliest trace line's arrival less
// its own time) and Qt's first frame as the program traces it.
//
// Reported per run: those start times, the longest stall before the click, between the click and
// the result, after the result, and the five longest with their times.
//
// Usage: xvfb-run -a -s "-screen 0 1600x1000x24" WindowPingBench [--runs N] [--scan-files N]
//            [--binary PATH] [--baseline PATH] [--clicks "X,Y;X,Y;..."] [--shot PREFIX] [--start-only]
// --baseline runs another build in turn with the first (A B A B ...) and prints both; --start-only
// ends each run at the first content (no clicks, no stall figures past it).
// Click points are in window coordinates of the default window size (English texts); the last
// one must start the deep scan. --shot writes PREFIX-start.ppm, PREFIX-clicked.ppm and
// PREFIX-result.ppm of the first run; ZELVO_PING_DUMP=FILE writes each ping's time since the
// start and its delay (-1: no answer) to FILE.
// Goals: no stall over 50 ms from start to the end of a deep scan and its result; first content
// under 400 ms from the fork.

#include <xcb/damage.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include "BenchSupport.h"
#include "ProgramSpawn.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double msBetween(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// A home, data and XDG folders of its own under /tmp; never the user's.
struct Sandbox {
    fs::path root;

    explicit Sandbox(int scanFiles)
    {
        std::string pattern = "/tmp/zelvo-ping-bench-XXXXXX";
        if (!::mkdtemp(pattern.data())) {
            std::perror("mkdtemp");
            std::exit(1);
        }
        root = pattern;
        for (const char* dir : {"home", "runtime", "config", "data", "state", "cache", "share"})
            fs::create_directories(root / dir);
        fs::permissions(root / "runtime", fs::perms::owner_all, fs::perm_options::replace);
        // No update check (nothing goes to the network) and no disclaimer in the way.
        std::ofstream(root / "data/settings.json")
            << R"({"autoCheckUpdates": false, "disclaimerAccepted": true, "disclaimerVersion": 2})";
        // Application caches for the deep scan to find: a few hundred folders of small files.
        const std::string data(2048, 'z');
        for (int i = 0; i < scanFiles; ++i) {
            const fs::path dir = root / "home/.cache" / ("com.bench.app" + std::to_string(i / 200)) / ("d" + std::to_string((i / 50) % 4));
            if (i % 50 == 0)
                fs::create_directories(dir);
            std::ofstream(dir / ("f" + std::to_string(i % 50)), std::ios::binary) << data;
        }
    }
    ~Sandbox()
    {
        std::error_code ec;
        fs::remove_all(root, ec);
    }

    std::vector<std::string> environment() const
    {
        // The X server of xvfb-run, no session bus of the user's, nothing of a self-check.
        auto env = zelvo::bench::sandboxEnvironment(root,
            {"WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "QT_QPA_PLATFORM", "ZELVO_CAPTURE", "ZELVO_E2E",
             "ZELVO_E2E_GROUPS", "ZELVO_DEMO_HOME", "ZELVO_START_DEEP_SCAN"},
            "home/.cache");
        env["ZELVO_LANG"] = "en";
        env["ZELVO_DATA_DIR"] = (root / "data").string();
        return zelvo::bench::environmentLines(env);
    }
};

// The program with its standard error read for trace lines ("zelvo-trace <ms> <event>").
class Program {
public:
    Program(const std::string& binary, const std::vector<std::string>& environment)
    {
        start = Clock::now();
        err = zelvo::bench::spawnWithErrorPipe(binary, environment, pid);
        ::fcntl(err, F_SETFL, O_NONBLOCK);
    }
    ~Program()
    {
        if (pid > 0) {
            ::kill(pid, SIGTERM);
            int status = 0;
            for (int i = 0; i < 100 && ::waitpid(pid, &status, WNOHANG) == 0; ++i)
                ::usleep(50 * 1000);
            if (::waitpid(pid, &status, WNOHANG) == 0) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, &status, 0);
            }
        }
        ::close(err);
    }

    // Reads what standard error holds now; records when each trace event was first seen.
    void drain()
    {
        char buf[4096];
        for (ssize_t n; (n = ::read(err, buf, sizeof buf)) > 0;)
            text.append(buf, static_cast<size_t>(n));
        size_t end;
        while ((end = text.find('\n', scanned)) != std::string::npos) {
            const std::string line = text.substr(scanned, end - scanned);
            scanned = end + 1;
            if (line.rfind("zelvo-trace ", 0) == 0) {
                const auto space = line.find(' ', 12);
                if (space != std::string::npos) {
                    const std::string name = line.substr(space + 1);
                    const double ms = std::atof(line.c_str() + 12);
                    events[name] = std::make_pair(Clock::now(), ms);
                    ++counts[name];
                    // main() began no later than any line's arrival less its own time.
                    const double began = msBetween(start, Clock::now()) - ms;
                    if (mainMs < 0 || began < mainMs)
                        mainMs = began;
                }
            }
        }
    }
    bool saw(const std::string& event) const { return events.contains(event); }

    pid_t pid = 0;
    int err = -1;
    Clock::time_point start;
    std::string text;
    size_t scanned = 0;
    // event -> (when the probe last read it, the program's own milliseconds since its start)
    std::map<std::string, std::pair<Clock::time_point, double>> events;
    std::map<std::string, int> counts;
    double mainMs = -1;
};

xcb_atom_t atom(xcb_connection_t* c, const char* name)
{
    xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::strlen(name), name), nullptr);
    const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(r);
    return a;
}

struct Ping {
    Clock::time_point sent;
    std::optional<double> delayMs;
};

struct Stall {
    double atMs; // since the program's start
    double ms;
};

class Probe {
public:
    explicit Probe(xcb_connection_t* c) : m_c(c)
    {
        m_screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        m_pidAtom = atom(c, "_NET_WM_PID");
        m_protocols = atom(c, "WM_PROTOCOLS");
        m_ping = atom(c, "_NET_WM_PING");
        // Qt sends its replies to the root window for the structure-notify and substructure-redirect
        // masks; the second belongs to a window manager, so the probe takes the first. Substructure
        // notify tells it of every top-level window's creation and mapping.
        const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(c, m_screen->root, XCB_CW_EVENT_MASK, &mask);
        const xcb_query_extension_reply_t* damage = xcb_get_extension_data(c, &xcb_damage_id);
        if (damage && damage->present) {
            xcb_damage_query_version_reply_t* v =
                xcb_damage_query_version_reply(c, xcb_damage_query_version(c, 1, 1), nullptr);
            if (v) {
                m_damageEvent = damage->first_event + XCB_DAMAGE_NOTIFY;
                std::free(v);
            }
        }
        xcb_flush(c);
    }

    // Whether drawing into windows is reported; without it the start is judged by grabs alone.
    bool seesDrawing() const { return m_damageEvent >= 0; }

    // From now on, the first mapping of a window of `pid` and the drawing into it are recorded.
    void watchStart(pid_t pid)
    {
        m_pid = pid;
        mapped.reset();
        drawnAt.reset();
    }

    // The program's largest viewable top-level window; none yet.
    std::optional<xcb_window_t> findWindow(pid_t pid)
    {
        xcb_query_tree_reply_t* tree = xcb_query_tree_reply(m_c, xcb_query_tree(m_c, m_screen->root), nullptr);
        if (!tree)
            return std::nullopt;
        std::optional<xcb_window_t> best;
        uint32_t bestArea = 0;
        const xcb_window_t* children = xcb_query_tree_children(tree);
        for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
            const xcb_window_t w = children[i];
            xcb_get_property_reply_t* p =
                xcb_get_property_reply(m_c, xcb_get_property(m_c, 0, w, m_pidAtom, XCB_ATOM_CARDINAL, 0, 1), nullptr);
            const bool ours = p && xcb_get_property_value_length(p) == 4 &&
                              *static_cast<uint32_t*>(xcb_get_property_value(p)) == static_cast<uint32_t>(pid);
            std::free(p);
            if (!ours)
                continue;
            xcb_get_window_attributes_reply_t* a =
                xcb_get_window_attributes_reply(m_c, xcb_get_window_attributes(m_c, w), nullptr);
            const bool viewable = a && a->map_state == XCB_MAP_STATE_VIEWABLE;
            std::free(a);
            xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(m_c, xcb_get_geometry(m_c, w), nullptr);
            const uint32_t area = g ? uint32_t(g->width) * g->height : 0;
            std::free(g);
            if (viewable && area > bestArea) {
                best = w;
                bestArea = area;
            }
        }
        std::free(tree);
        return best;
    }

    void sendPing(xcb_window_t window, Clock::time_point now)
    {
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = window;
        event.type = m_protocols;
        event.data.data32[0] = m_ping;
        event.data.data32[1] = static_cast<uint32_t>(pings.size()); // the "time", echoed back
        event.data.data32[2] = window;
        xcb_send_event(m_c, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
        xcb_flush(m_c);
        pings.push_back({now, std::nullopt});
    }

    // Ping replies, and while a start is watched, new windows, mappings and drawing.
    void readReplies()
    {
        while (xcb_generic_event_t* e = xcb_poll_for_event(m_c)) {
            const int type = e->response_type & 0x7f;
            if (type == XCB_CLIENT_MESSAGE) {
                const auto* m = reinterpret_cast<xcb_client_message_event_t*>(e);
                const uint32_t seq = m->data.data32[1];
                if (m->type == m_protocols && m->data.data32[0] == m_ping && seq < pings.size() && !pings[seq].delayMs)
                    pings[seq].delayMs = msBetween(pings[seq].sent, Clock::now());
            } else if (type == XCB_CREATE_NOTIFY && m_pid > 0 && seesDrawing()) {
                // Every new top-level window is watched from its creation: its owner is only known
                // once its properties are set, and its first drawing may follow its mapping at once.
                const auto* n = reinterpret_cast<xcb_create_notify_event_t*>(e);
                const xcb_damage_damage_t damage = xcb_generate_id(m_c);
                xcb_damage_create(m_c, damage, n->window, XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);
                xcb_flush(m_c);
            } else if (type == XCB_MAP_NOTIFY && m_pid > 0 && !mapped) {
                const auto* n = reinterpret_cast<xcb_map_notify_event_t*>(e);
                const auto at = Clock::now();
                if (ownedBy(n->window, m_pid) && largeEnough(n->window))
                    mapped = std::make_pair(n->window, at);
            } else if (m_damageEvent >= 0 && type == m_damageEvent) {
                const auto* n = reinterpret_cast<xcb_damage_notify_event_t*>(e);
                if (mapped && n->drawable == mapped->first && !drawnAt)
                    drawnAt = Clock::now();
                // Reported again only after this: the next drawing is a new report.
                xcb_damage_subtract(m_c, n->damage, XCB_NONE, XCB_NONE);
                xcb_flush(m_c);
            }
            std::free(e);
        }
    }

    // The first drawing seen into the mapped window since the last call, taken.
    std::optional<Clock::time_point> takeDrawing() { return std::exchange(drawnAt, std::nullopt); }

    struct Box {
        int x, y, width, height;
    };
    std::optional<Box> place(xcb_window_t w)
    {
        xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(m_c, xcb_get_geometry(m_c, w), nullptr);
        xcb_translate_coordinates_reply_t* t =
            xcb_translate_coordinates_reply(m_c, xcb_translate_coordinates(m_c, w, m_screen->root, 0, 0), nullptr);
        std::optional<Box> out;
        if (g && t)
            out = Box{t->dst_x, t->dst_y, g->width, g->height};
        std::free(g);
        std::free(t);
        return out;
    }

    // Pointer to a point of the window and one click of the first button there.
    void click(xcb_window_t w, int x, int y)
    {
        const auto box = place(w);
        if (!box)
            return;
        xcb_test_fake_input(m_c, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, m_screen->root, int16_t(box->x + x), int16_t(box->y + y), 0);
        xcb_flush(m_c);
        ::usleep(30 * 1000);
        xcb_test_fake_input(m_c, XCB_BUTTON_PRESS, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_flush(m_c);
        ::usleep(20 * 1000);
        xcb_test_fake_input(m_c, XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_flush(m_c);
    }

    // The window's pixels (32-bit, BGRX); empty when it cannot be read.
    std::vector<uint32_t> grab(xcb_window_t w, int& width, int& height)
    {
        const auto box = place(w);
        if (!box)
            return {};
        xcb_get_image_reply_t* r = xcb_get_image_reply(
            m_c, xcb_get_image(m_c, XCB_IMAGE_FORMAT_Z_PIXMAP, w, 0, 0, uint16_t(box->width), uint16_t(box->height), ~0u), nullptr);
        if (!r)
            return {};
        std::vector<uint32_t> px;
        if (r->depth >= 24 && xcb_get_image_data_length(r) >= box->width * box->height * 4) {
            const auto* data = reinterpret_cast<const uint32_t*>(xcb_get_image_data(r));
            px.assign(data, data + box->width * box->height);
            width = box->width;
            height = box->height;
        }
        std::free(r);
        return px;
    }

    std::vector<Ping> pings;
    // The watched program's window and when the server mapped it.
    std::optional<std::pair<xcb_window_t, Clock::time_point>> mapped;

private:
    bool ownedBy(xcb_window_t w, pid_t pid)
    {
        xcb_get_property_reply_t* p =
            xcb_get_property_reply(m_c, xcb_get_property(m_c, 0, w, m_pidAtom, XCB_ATOM_CARDINAL, 0, 1), nullptr);
        const bool ours = p && xcb_get_property_value_length(p) == 4 &&
                          *static_cast<uint32_t*>(xcb_get_property_value(p)) == static_cast<uint32_t>(pid);
        std::free(p);
        return ours;
    }
    // The main window, not a tooltip or a menu's.
    bool largeEnough(xcb_window_t w)
    {
        xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(m_c, xcb_get_geometry(m_c, w), nullptr);
        const bool large = g && g->width >= 400 && g->height >= 300;
        std::free(g);
        return large;
    }

    pid_t m_pid = 0;
    int m_damageEvent = -1;
    std::optional<Clock::time_point> drawnAt;

    xcb_connection_t* m_c;
    xcb_screen_t* m_screen = nullptr;
    xcb_atom_t m_pidAtom = XCB_ATOM_NONE;
    xcb_atom_t m_protocols = XCB_ATOM_NONE;
    xcb_atom_t m_ping = XCB_ATOM_NONE;
};

size_t distinctColours(const std::vector<uint32_t>& px)
{
    std::unordered_set<uint32_t> seen;
    for (size_t i = 0; i < px.size(); i += 3)
        seen.insert(px[i] & 0xffffff);
    return seen.size();
}

void writePpm(const std::string& path, const std::vector<uint32_t>& px, int w, int h)
{
    std::ofstream out(path, std::ios::binary);
    out << "P6\n" << w << " " << h << "\n255\n";
    for (uint32_t p : px) {
        const char rgb[3] = {char((p >> 16) & 0xff), char((p >> 8) & 0xff), char(p & 0xff)};
        out.write(rgb, 3);
    }
}

std::vector<std::pair<int, int>> points(const std::string& text)
{
    std::vector<std::pair<int, int>> out;
    size_t at = 0;
    while (at < text.size()) {
        const size_t end = std::min(text.find(';', at), text.size());
        int x = 0, y = 0;
        if (std::sscanf(text.substr(at, end - at).c_str(), "%d,%d", &x, &y) != 2) {
            std::fprintf(stderr, "points are X,Y;X,Y: %s\n", text.c_str());
            std::exit(2);
        }
        out.emplace_back(x, y);
        at = end + 1;
    }
    return out;
}

struct RunResult {
    double mainMs = -1;     // fork to main(), from the trace lines' arrival
    double mappedMs = -1;   // fork to the server's mapping of the window
    double firstContentMs = -1; // fork to the first drawing that shows page text
    double firstFrameTraceMs = -1; // Qt's first frame, on the program's own clock from main()
    double beforeClick = 0, scanning = 0, afterResult = 0;
    double scanMs = -1;
    std::vector<Stall> longest;
    size_t unanswered = 0;
};

// Pings and reads until `until` holds or `limitMs` passes; true when it held.
template <class Until>
bool pingUntil(Probe& probe, Program& app, xcb_connection_t* c, xcb_window_t window, Clock::time_point& nextPing, Until until,
               int limitMs)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(limitMs);
    while (Clock::now() < deadline) {
        const auto now = Clock::now();
        if (now >= nextPing) {
            probe.sendPing(window, now);
            nextPing += std::chrono::milliseconds(5);
            if (nextPing < now)
                nextPing = now + std::chrono::milliseconds(5);
        }
        pollfd fds[2] = {{xcb_get_file_descriptor(c), POLLIN, 0}, {app.err, POLLIN, 0}};
        const int wait = std::max(0, int(std::chrono::duration_cast<std::chrono::milliseconds>(nextPing - Clock::now()).count()));
        ::poll(fds, 2, wait);
        probe.readReplies();
        app.drain();
        if (until())
            return true;
    }
    return false;
}

double longestIn(const Probe& probe, Clock::time_point from, Clock::time_point to, Clock::time_point end)
{
    double worst = 0;
    for (const Ping& p : probe.pings)
        if (p.sent >= from && p.sent < to)
            worst = std::max(worst, p.delayMs ? *p.delayMs : msBetween(p.sent, end));
    return worst;
}

std::optional<RunResult> runOnce(const std::string& binary, int scanFiles, const std::vector<std::pair<int, int>>& clicks,
                                 const std::string& shot, bool startOnly)
{
    Sandbox sandbox(scanFiles);
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        std::fprintf(stderr, "no X server (run inside xvfb-run)\n");
        std::exit(1);
    }
    Probe probe(c);
    Program app(binary, sandbox.environment());
    RunResult out;

    // The window's mapping, then pings from it on, and the first drawing with page text in it.
    probe.watchStart(app.pid);
    auto lastLook = Clock::now();
    while (!probe.mapped && msBetween(app.start, Clock::now()) < 30000) {
        pollfd fds[2] = {{xcb_get_file_descriptor(c), POLLIN, 0}, {app.err, POLLIN, 0}};
        ::poll(fds, 2, 20);
        probe.readReplies();
        app.drain();
        // A window the events did not name (a reparenting window manager) is found by looking.
        if (!probe.mapped && msBetween(lastLook, Clock::now()) >= 50) {
            lastLook = Clock::now();
            if (const auto found = probe.findWindow(app.pid))
                probe.mapped = std::make_pair(*found, lastLook);
        }
    }
    if (!probe.mapped) {
        std::fprintf(stderr, "the window never appeared\n%s", app.text.c_str());
        return std::nullopt;
    }
    const std::optional<xcb_window_t> window = probe.mapped->first;
    out.mappedMs = msBetween(app.start, probe.mapped->second);
    auto nextPing = Clock::now();
    auto lastGrab = Clock::now();
    bool content = false;
    std::vector<uint32_t> pixels;
    int w = 0, h = 0;
    const auto lookForContent = [&] {
        if (content)
            return;
        // Each drawing is looked at; a grab every 50 ms (every 10 without drawing reports) in case
        // one was missed.
        std::optional<Clock::time_point> at = probe.takeDrawing();
        if (!at && msBetween(lastGrab, Clock::now()) >= (probe.seesDrawing() ? 50 : 10))
            at = Clock::now();
        if (!at)
            return;
        lastGrab = Clock::now();
        pixels = probe.grab(*window, w, h);
        if (distinctColours(pixels) >= 400) {
            content = true;
            out.firstContentMs = msBetween(app.start, *at);
            if (!shot.empty())
                writePpm(shot + "-start.ppm", pixels, w, h);
        }
    };
    const bool ready = pingUntil(probe, app, c, *window, nextPing, [&] {
        lookForContent();
        return content && (startOnly ? app.saw("first-frame") : (app.saw("startup-check") && app.saw("junk-scan-result")));
    }, 60000);
    if (!ready) {
        std::fprintf(stderr, "no content or no start-up check\n%s", app.text.c_str());
        return std::nullopt;
    }
    out.mainMs = app.mainMs;
    if (app.saw("first-frame"))
        out.firstFrameTraceMs = app.events["first-frame"].second;
    if (startOnly) {
        xcb_disconnect(c);
        return out;
    }
    // Let the start-up check's work pass before the clicks.
    pingUntil(probe, app, c, *window, nextPing, [] { return false; }, 700);

    const auto clicked = Clock::now();
    for (size_t i = 0; i + 1 < clicks.size(); ++i) {
        probe.click(*window, clicks[i].first, clicks[i].second);
        pingUntil(probe, app, c, *window, nextPing, [] { return false; }, 800);
    }
    if (!shot.empty()) {
        pixels = probe.grab(*window, w, h);
        writePpm(shot + "-clicked.ppm", pixels, w, h);
    }
    const int scansBefore = app.counts["junk-scan-started"];
    probe.click(*window, clicks.back().first, clicks.back().second);
    if (!pingUntil(probe, app, c, *window, nextPing, [&] { return app.counts["junk-scan-started"] > scansBefore; }, 5000)) {
        std::fprintf(stderr, "the clicks did not start a deep scan (see --clicks, --shot)\n");
        return std::nullopt;
    }
    if (!pingUntil(probe, app, c, *window, nextPing, [&] { return app.saw("junk-scan-result-deep"); }, 300000)) {
        std::fprintf(stderr, "the deep scan brought no result\n");
        return std::nullopt;
    }
    const auto resultAt = app.events["junk-scan-result-deep"].first;
    out.scanMs = app.events["junk-scan-result-deep"].second - app.events["junk-scan-started"].second;
    pingUntil(probe, app, c, *window, nextPing, [] { return false; }, 2000);
    const auto end = Clock::now();
    // Every ping sent has had 2 s to come back.
    probe.readReplies();
    if (!shot.empty()) {
        pixels = probe.grab(*window, w, h);
        writePpm(shot + "-result.ppm", pixels, w, h);
    }

    if (const char* dump = std::getenv("ZELVO_PING_DUMP")) {
        std::ofstream out(dump);
        for (const Ping& p : probe.pings)
            out << msBetween(app.start, p.sent) << " " << (p.delayMs ? *p.delayMs : -1) << "\n";
    }
    const auto first = probe.pings.front().sent;
    out.beforeClick = longestIn(probe, first, clicked, end);
    out.scanning = longestIn(probe, clicked, resultAt, end);
    out.afterResult = longestIn(probe, resultAt, end, end);
    for (const Ping& p : probe.pings) {
        if (!p.delayMs)
            ++out.unanswered;
        out.longest.push_back({msBetween(app.start, p.sent), p.delayMs ? *p.delayMs : msBetween(p.sent, end)});
    }
    // One entry per stall: the first ping of a run of late ones waited longest.
    std::sort(out.longest.begin(), out.longest.end(), [](const Stall& a, const Stall& b) { return a.ms > b.ms; });
    std::vector<Stall> distinct;
    for (const Stall& s : out.longest) {
        if (distinct.size() == 5)
            break;
        if (std::none_of(distinct.begin(), distinct.end(), [&](const Stall& d) { return std::abs(d.atMs - s.atMs) < d.ms + 5; }))
            distinct.push_back(s);
    }
    out.longest = distinct;
    // Trace times for reading the stalls against the program's events.
    std::fprintf(stderr, "events:");
    for (const auto& [name, when] : app.events)
        std::fprintf(stderr, " %s@%.0f", name.c_str(), when.second);
    std::fprintf(stderr, "\n");
    xcb_disconnect(c);
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    int runs = 3;
    int scanFiles = 20000;
    // The summary's close button, the clean page's sidebar entry, "Deep scan".
    std::vector<std::pair<int, int>> clicks = points("1165,100;56,215;875,321");
    std::string shot;
    std::string baseline;
    bool startOnly = false;
    std::error_code ec;
    std::string binary =
        (fs::read_symlink("/proc/self/exe", ec).parent_path() / "../ZelvoRirEdarede/zelvo-riredarede").lexically_normal().string();
    for (int i = 1; i < argc; ++i) {
        const bool value = i + 1 < argc;
        if (std::strcmp(argv[i], "--start-only") == 0)
            startOnly = true;
        else if (value && std::strcmp(argv[i], "--runs") == 0)
            runs = std::atoi(argv[++i]);
        else if (value && std::strcmp(argv[i], "--scan-files") == 0)
            scanFiles = std::atoi(argv[++i]);
        else if (value && std::strcmp(argv[i], "--binary") == 0)
            binary = argv[++i];
        else if (value && std::strcmp(argv[i], "--baseline") == 0)
            baseline = argv[++i];
        else if (value && std::strcmp(argv[i], "--clicks") == 0)
            clicks = points(argv[++i]);
        else if (value && std::strcmp(argv[i], "--shot") == 0)
            shot = argv[++i];
    }
    std::vector<std::string> binaries = {binary};
    if (!baseline.empty())
        binaries.push_back(baseline);
    for (const std::string& b : binaries)
        if (::access(b.c_str(), X_OK) != 0) {
            std::fprintf(stderr, "no application binary at %s (build with -DZELVO_BUILD_APP=ON or pass --binary)\n", b.c_str());
            return 1;
        }

    // In turn, so a change of the machine's load falls on both builds alike.
    std::vector<std::vector<RunResult>> results(binaries.size());
    for (int r = 0; r < runs; ++r) {
        for (size_t b = 0; b < binaries.size(); ++b) {
            const auto result = runOnce(binaries[b], scanFiles, clicks, r == 0 && b == 0 ? shot : std::string(), startOnly);
            if (!result)
                return 1;
            results[b].push_back(*result);
            const char* name = binaries.size() > 1 ? (b == 0 ? "A " : "B ") : "";
            std::printf("%srun %d: main %5.1f ms, mapped %6.1f ms, first content %6.1f ms (first-frame trace %.0f ms), load %s", name,
                        r, result->mainMs, result->mappedMs, result->firstContentMs, result->firstFrameTraceMs,
                        bench::loadAverage().c_str());
            if (!startOnly) {
                std::printf(" | longest stall: before click %6.1f ms, scan %6.1f ms, result %6.1f ms | deep scan %.0f ms | "
                            "unanswered %zu\n       longest:",
                            result->beforeClick, result->scanning, result->afterResult, result->scanMs, result->unanswered);
                for (const Stall& s : result->longest)
                    std::printf(" %.1f ms at %.0f ms;", s.ms, s.atMs);
            }
            std::printf("\n");
            std::fflush(stdout);
        }
    }
    std::printf("runs: %d, %d cache files in the demo home (X server, real window); times from the fork\n", runs, scanFiles);
    for (size_t b = 0; b < binaries.size(); ++b) {
        const auto median = [&](auto field) {
            std::vector<double> v;
            for (const RunResult& r : results[b])
                v.push_back(field(r));
            std::sort(v.begin(), v.end());
            return v[v.size() / 2];
        };
        if (binaries.size() > 1)
            std::printf("%s: %s\n", b == 0 ? "A" : "B", binaries[b].c_str());
        std::printf("main():                   median %7.1f ms\n", median([](const RunResult& r) { return r.mainMs; }));
        std::printf("window mapped:            median %7.1f ms\n", median([](const RunResult& r) { return r.mappedMs; }));
        std::printf("first content:            median %7.1f ms   goal < 400 ms\n",
                    median([](const RunResult& r) { return r.firstContentMs; }));
        if (startOnly)
            continue;
        std::printf("longest stall, start:     median %7.1f ms   goal <= 50 ms\n", median([](const RunResult& r) { return r.beforeClick; }));
        std::printf("longest stall, deep scan: median %7.1f ms   goal <= 50 ms\n", median([](const RunResult& r) { return r.scanning; }));
        std::printf("longest stall, result:    median %7.1f ms   goal <= 50 ms\n", median([](const RunResult& r) { return r.afterResult; }));
    }
    return 0;
}
