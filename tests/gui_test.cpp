// On screen: the real program in a private Xvfb under a window manager (openbox), driven by
// xdotool by keys and mouse, its window captured with ImageMagick's import and compared, pixel for
// pixel, with what zavrikon-render exports for the same steps.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "backend.h"
#include "backends/fltk/common.h"
#include "resources.h"
#include "start.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;
// Generous: a loaded CI machine may take seconds where a desktop takes milliseconds.
constexpr auto kDeadline = std::chrono::seconds(60);
// How often a wait looks again (polling the program's state, not a fixed delay).
constexpr auto kPoll = std::chrono::milliseconds(50);

const std::string kProgram = std::string(ZV_BINARY_DIR) + "/zavrikon";
const std::string kRenderer = std::string(ZV_BINARY_DIR) + "/zavrikon-render";
const std::string kCloseBox = std::string(ZV_BINARY_DIR) + "/zv-wm-close";  // tests/gui.cmake
const std::string kVsoln = std::string(ZV_SOURCE_DIR) + "/examples/feeder_f2_vsoln.csv";

// The chart's visible part: the canvas is 560 wide and the client area 434 high (times the
// scale on a high-density screen); the client area is 562 wide.
constexpr int kChartW = 560, kClientW = 562, kClientH = 434;

bool on_path(const std::string& tool) {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "");
    std::string dir;
    while (std::getline(dirs, dir, ':'))
        if (!dir.empty() && access((dir + "/" + tool).c_str(), X_OK) == 0) return true;
    return false;
}

// Runs a tool to its end and returns what it wrote to standard output; `status` gets its exit
// status (-1 when it could not be run or did not exit normally).
std::string run(const std::vector<std::string>& argv, int* status = nullptr,
                const std::string& cwd = "") {
    int out[2];
    if (pipe(out) != 0) {
        if (status) *status = -1;
        return "";
    }
    pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], 1);
        close(out[0]);
        close(out[1]);
        int devnull = open("/dev/null", O_WRONLY);
        if (devnull >= 0) dup2(devnull, 2);
        if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(126);
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    close(out[1]);
    std::string text;
    char buf[65536];
    ssize_t n;
    while ((n = read(out[0], buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
    close(out[0]);
    int st = 0;
    waitpid(pid, &st, 0);
    if (status) *status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return text;
}

// ---- Images

struct Rgb {
    uint8_t r = 0, g = 0, b = 0;
    bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
};

struct Image {
    int w = 0, h = 0;
    std::vector<Rgb> px;
    const Rgb& at(int x, int y) const { return px[static_cast<size_t>(y) * w + x]; }
};

// A binary PPM (P6, maxval 255), as import writes it.
std::optional<Image> parse_ppm(const std::string& data) {
    std::istringstream in(data);
    std::string magic;
    int w = 0, h = 0, maxval = 0;
    in >> magic >> w >> h >> maxval;
    if (magic != "P6" || w <= 0 || h <= 0 || maxval != 255) return std::nullopt;
    in.get();
    size_t offset = static_cast<size_t>(in.tellg());
    if (data.size() < offset + static_cast<size_t>(w) * h * 3) return std::nullopt;
    Image img;
    img.w = w;
    img.h = h;
    img.px.resize(static_cast<size_t>(w) * h);
    const auto* p = reinterpret_cast<const uint8_t*>(data.data() + offset);
    for (auto& c : img.px) {
        c = {p[0], p[1], p[2]};
        p += 3;
    }
    return img;
}

void write_ppm(const Image& img, const std::string& path) {
    std::ofstream f(path, std::ios::binary);
    f << "P6\n" << img.w << " " << img.h << "\n255\n";
    for (const Rgb& c : img.px) f.put(static_cast<char>(c.r)).put(static_cast<char>(c.g)).put(static_cast<char>(c.b));
}

// An exported chart: a 4-bit bitmap with its colour table, as pixels of those colours.
std::optional<Image> load_bmp4(const std::string& path, std::string* why) {
    std::ifstream f(path, std::ios::binary);
    std::string d((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    auto u16 = [&](size_t o) { return static_cast<uint32_t>(static_cast<uint8_t>(d[o]) | static_cast<uint8_t>(d[o + 1]) << 8); };
    auto u32 = [&](size_t o) { return u16(o) | u16(o + 2) << 16; };
    if (d.size() < 54 + 64 || d[0] != 'B' || d[1] != 'M') {
        *why = path + " is not a bitmap file";
        return std::nullopt;
    }
    int w = static_cast<int>(u32(18)), h = static_cast<int>(u32(22));
    if (u16(28) != 4 || w <= 0 || h <= 0) {
        *why = path + " is not a 4-bit bitmap";
        return std::nullopt;
    }
    size_t table = 14 + u32(14), bits = u32(10);
    size_t stride = ((static_cast<size_t>(w) * 4 + 31) / 32) * 4;
    if (d.size() < bits + stride * h || table + 64 > d.size()) {
        *why = path + " is shorter than its header says";
        return std::nullopt;
    }
    Rgb colors[16];
    for (int i = 0; i < 16; ++i) {
        const auto* q = reinterpret_cast<const uint8_t*>(d.data() + table + 4 * i);
        colors[i] = {q[2], q[1], q[0]};
    }
    Image img;
    img.w = w;
    img.h = h;
    img.px.resize(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y) {
        const auto* row = reinterpret_cast<const uint8_t*>(d.data() + bits + stride * (h - 1 - y));
        for (int x = 0; x < w; ++x) {
            uint8_t b = row[x / 2];
            img.px[static_cast<size_t>(y) * w + x] = colors[(x % 2) ? (b & 0x0F) : (b >> 4)];
        }
    }
    return img;
}

// ---- The display

class Xvfb {
public:
    // Starts a server on a display number it picks itself (-displayfd), so parallel tests never
    // collide, with a screen of `dpi` dots per inch.
    bool start(int dpi, std::string* why) {
        int fds[2];
        if (pipe(fds) != 0) {
            *why = "no pipe for Xvfb";
            return false;
        }
        pid_ = fork();
        if (pid_ == 0) {
            close(fds[0]);
            int devnull = open("/dev/null", O_WRONLY);
            if (devnull >= 0) {
                dup2(devnull, 1);
                dup2(devnull, 2);
            }
            std::string fd = std::to_string(fds[1]);
            std::string dots = std::to_string(dpi);
            const char* size = dpi > 96 ? "1800x1400x24" : "800x600x24";
            // -bs: no backing store, so an uncovered window gets its exposure, as on a plain
            // X server, and has to repaint.
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", size, "-dpi",
                   dots.c_str(), "-bs", "-nolisten", "tcp", "-noreset", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        std::string number;
        auto until = Clock::now() + kDeadline;
        while (Clock::now() < until && number.find('\n') == std::string::npos) {
            pollfd p{fds[0], POLLIN, 0};
            if (poll(&p, 1, 100) > 0) {
                char c[16];
                ssize_t n = read(fds[0], c, sizeof c);
                if (n <= 0) break;
                number.append(c, static_cast<size_t>(n));
            }
        }
        close(fds[0]);
        if (number.empty() || number.find('\n') == std::string::npos) {
            *why = "Xvfb did not report a display number";
            stop();
            return false;
        }
        display_ = ":" + number.substr(0, number.find('\n'));
        return start_wm(why);
    }

    const std::string& display() const { return display_; }

    void stop() {
        for (pid_t* p : {&wm_, &pid_}) {
            if (*p > 0) {
                kill(*p, SIGTERM);
                waitpid(*p, nullptr, 0);
                *p = -1;
            }
        }
        if (!wmHome_.empty()) {
            std::error_code ec;
            fs::remove_all(wmHome_, ec);
            wmHome_.clear();
        }
    }

    ~Xvfb() { stop(); }

private:
    // openbox with its stock settings (a private home, so no user's own), ready once it has put
    // its check window on the root window; its Alt+F4, close box and title bar are the desktop's.
    bool start_wm(std::string* why) {
        char home[] = "/tmp/zvwm.XXXXXX";
        if (!mkdtemp(home)) {
            *why = "no home for the window manager";
            return false;
        }
        wmHome_ = home;
        wm_ = fork();
        if (wm_ == 0) {
            int devnull = open("/dev/null", O_WRONLY);
            if (devnull >= 0) {
                dup2(devnull, 1);
                dup2(devnull, 2);
            }
            setenv("DISPLAY", display_.c_str(), 1);
            setenv("HOME", wmHome_.c_str(), 1);
            execlp("openbox", "openbox", "--sm-disable", static_cast<char*>(nullptr));
            _exit(127);
        }
        setenv("DISPLAY", display_.c_str(), 1);
        auto until = Clock::now() + kDeadline;
        while (Clock::now() < until) {
            if (run({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"}).find("window id") != std::string::npos) return true;
            if (waitpid(wm_, nullptr, WNOHANG) == wm_) break;
            std::this_thread::sleep_for(kPoll);
        }
        wm_ = -1;
        *why = "openbox did not start on " + display_;
        return false;
    }

    pid_t pid_ = -1;
    pid_t wm_ = -1;
    std::string display_, wmHome_;
};

struct Geometry {
    int x = 0, y = 0, w = 0, h = 0;
};

// The first visible window whose name matches `regex`, or "".
std::string find_window(const std::string& regex) {
    std::string out = run({"xdotool", "search", "--onlyvisible", "--name", regex});
    std::istringstream lines(out);
    std::string id;
    std::getline(lines, id);
    return id;
}

// Every visible window whose name matches `regex`.
std::vector<std::string> find_windows(const std::string& regex) {
    std::istringstream lines(run({"xdotool", "search", "--onlyvisible", "--name", regex}));
    std::vector<std::string> ids;
    std::string id;
    while (std::getline(lines, id))
        if (!id.empty()) ids.push_back(id);
    return ids;
}

// A window's place on the screen and its size (xwininfo: xdotool's own figure counts a window
// manager's frame twice).
Geometry geometry(const std::string& wid) {
    Geometry g;
    std::istringstream lines(run({"xwininfo", "-id", wid}));
    std::string line;
    auto value = [&](const char* label, int* v) {
        size_t at = line.find(label);
        if (at != std::string::npos) *v = std::atoi(line.c_str() + at + std::strlen(label));
    };
    while (std::getline(lines, line)) {
        value("Absolute upper-left X:", &g.x);
        value("Absolute upper-left Y:", &g.y);
        value("Width:", &g.w);
        value("Height:", &g.h);
    }
    return g;
}


// A window's place and size with the window manager's frame around it.
Geometry outer_geometry(const std::string& wid) {
    Geometry g = geometry(wid);
    std::string out = run({"xprop", "-id", wid, "_NET_FRAME_EXTENTS"});
    int left = 0, right = 0, top = 0, bottom = 0;
    size_t eq = out.find('=');
    if (eq != std::string::npos &&
        std::sscanf(out.c_str() + eq + 1, "%d , %d , %d , %d", &left, &right, &top, &bottom) == 4)
        g = Geometry{g.x - left, g.y - top, g.w + left + right, g.h + top + bottom};
    return g;
}

// A click at (x, y) in a window's own coordinates. (No --sync: it waits for the pointer to move,
// which it never does when it already rests there; the server takes the motion and the click in
// order anyway.)
void click(const std::string& wid, int x, int y) {
    run({"xdotool", "mousemove", "--window", wid, std::to_string(x), std::to_string(y), "click",
         "1"});
}

std::optional<Image> capture() {
    int status = 0;
    std::string ppm = run({"import", "-window", "root", "-depth", "8", "ppm:-"}, &status);
    if (status != 0) return std::nullopt;
    return parse_ppm(ppm);
}

// Where screen and chart first differ in the chart's visible part at scale s, or "" when they
// agree. The chart uses only the 16 table colours, so the screen must show each pixel in its
// exact colour.
std::string first_difference(const Image& screen, int left, int top, const Image& chart, int s, int width = 0,
                             int height = 0) {
    const int cw = width ? width : kChartW * s, ch = height ? height : kClientH * s;
    if (chart.w < cw || chart.h < ch) return "the exported chart is too small";
    if (screen.w < left + cw || screen.h < top + ch) return "the window is off screen";
    for (int y = 0; y < ch; ++y) {
        for (int x = 0; x < cw; ++x) {
            const Rgb& s = screen.at(left + x, top + y);
            const Rgb& c = chart.at(x, y);
            if (!(s == c)) {
                char buf[160];
                std::snprintf(buf, sizeof buf,
                              "first difference at (%d, %d): screen #%02x%02x%02x, export #%02x%02x%02x",
                              x, y, s.r, s.g, s.b, c.r, c.g, c.b);
                return buf;
            }
        }
    }
    return "";
}

std::string bytes_of(const std::string& path);

// The on-screen tests, on a private Xvfb at 96 dots per inch; Scaled runs its tests at 192 too.
// Each server starts at its first test and stays for the rest of the suite.
class Screen : public ::testing::Test {
protected:
    static void TearDownTestSuite() {
        for (auto& d : displays_) delete d.second;
        displays_.clear();
    }

    // The dots per inch of the screen this test runs on.
    virtual int dpi() const { return 96; }

    void SetUp() override {
        for (const char* server : {"Xvfb", "openbox", "xprop"})
            if (!on_path(server))
                GTEST_SKIP() << server << " is not installed: the on-screen tests need it (make test installs it)";
        s_ = plat::choose_ui_scale(nullptr, 0, dpi(), nullptr);
        Xvfb*& x = displays_[dpi()];
        if (!x) {
            x = new Xvfb;
            std::string why;
            if (!x->start(dpi(), &why)) {
                delete x;
                x = nullptr;
                FAIL() << why;
            }
        }
        setenv("DISPLAY", x->display().c_str(), 1);
        for (const char* tool : {"xdotool", "import", "convert"})
            ASSERT_TRUE(on_path(tool)) << tool << " is not installed (make test installs it)";
        ASSERT_EQ(access(kProgram.c_str(), X_OK), 0) << kProgram << " was not built";
        ASSERT_EQ(access(kRenderer.c_str(), X_OK), 0) << kRenderer << " was not built";
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        name_ = std::string(info->test_suite_name()) + "." + info->name();
        for (char& c : name_)
            if (c == '/') c = '-';
        dir_ = std::string(ZV_BINARY_DIR) + "/gui/" + name_;
        std::error_code ec;
        fs::remove_all(dir_, ec);
        fs::create_directories(dir_ + "/run/home");
        // The files the program is given to open and the renderer's pictures live in a directory
        // of their own, kept when the test fails.
        char tmpl[] = "/tmp/zvgui.XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        files_ = tmpl;
    }

    void TearDown() override {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            if (!exited(std::chrono::seconds(10))) {
                kill(pid_, SIGKILL);
                waitpid(pid_, nullptr, 0);
            }
            pid_ = -1;
        }
        if (HasFailure()) {
            std::ifstream log(dir_ + "/program.log");
            std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
            if (!text.empty()) std::printf("The program wrote:\n%s\n", text.c_str());
        } else if (!files_.empty()) {
            std::error_code ec;
            fs::remove_all(files_, ec);
        }
    }

    // Starts the program in `cwd` (its private directory when empty: its chart metafile is its
    // own), with FLTK's preferences in a private home and its runtime directory a private one, and
    // `args` on its command line.
    pid_t spawn(const std::string& cwd = "", const std::string& logName = "program.log",
                const std::vector<std::string>& args = {}) {
        std::filesystem::create_directories(dir_ + "/runtime");
        pid_t pid = fork();
        if (pid == 0) {
            std::string run = dir_ + "/run";
            if (chdir(cwd.empty() ? run.c_str() : cwd.c_str()) != 0) _exit(126);
            setenv("HOME", (run + "/home").c_str(), 1);
            setenv("XDG_RUNTIME_DIR", (dir_ + "/runtime").c_str(), 1);
            int log = open((dir_ + "/" + logName).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (log >= 0) {
                dup2(log, 1);
                dup2(log, 2);
            }
            std::vector<char*> argv{const_cast<char*>(kProgram.c_str())};
            for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(kProgram.c_str(), argv.data());
            _exit(127);
        }
        return pid;
    }

    // Starts the program (see spawn) and waits for its main window.
    void launch(const std::string& cwd = "", const std::vector<std::string>& args = {}) {
        pid_ = spawn(cwd, "program.log", args);
        ASSERT_GT(pid_, 0);
        main_ = wait_window("^Zavrikon$");
        ASSERT_FALSE(main_.empty()) << "no main window titled Zavrikon";
    }

    // Keys go to the main window, which hands them on to whatever dialog is open over it: the
    // X focus would otherwise follow the pointer, which may rest outside every window.
    void key(const std::vector<std::string>& keys) {
        if (!main_.empty()) run({"xdotool", "windowfocus", "--sync", main_});
        std::vector<std::string> argv{"xdotool", "key"};
        argv.insert(argv.end(), keys.begin(), keys.end());
        run(argv);
    }

    // Keys to a window the window manager has made the active one (Alt+F4 is the window
    // manager's: it closes the window it has active).
    void key_to(const std::string& wid, const std::vector<std::string>& keys) {
        run({"xdotool", "windowactivate", "--sync", wid});
        std::vector<std::string> argv{"xdotool", "key"};
        argv.insert(argv.end(), keys.begin(), keys.end());
        run(argv);
    }

    // The window's title as the desktop shows it.
    std::string title(const std::string& wid) {
        std::string t = run({"xdotool", "getwindowname", wid});
        while (!t.empty() && (t.back() == '\n' || t.back() == '\r')) t.pop_back();
        return t;
    }

    // Waits until no window named after `regex` is shown for a moment: what a command did not
    // open stays unopened while the next command's window comes.
    void expect_absent(const std::string& regex, const std::string& why) {
        EXPECT_TRUE(find_window(regex).empty()) << why;
    }

    // Renders `actions` and exports `out` (any format the renderer writes), returning its bytes.
    std::string rendered(const std::vector<std::string>& actions, const std::string& out,
                         const std::string& file = kVsoln) {
        std::vector<std::string> argv{kRenderer, "--kind", "vsoln", file};
        argv.insert(argv.end(), actions.begin(), actions.end());
        int status = -1;
        run(argv, &status, dir_);
        EXPECT_EQ(status, 0) << "zavrikon-render failed for " << out;
        return bytes_of(out);
    }

    void type(const std::string& text) {
        if (!main_.empty()) run({"xdotool", "windowfocus", "--sync", main_});
        run({"xdotool", "type", "--", text});
    }

    // The next visible window named after `regex`; "" (and a failure) when none came in time.
    std::string wait_window(const std::string& regex) {
        auto until = Clock::now() + kDeadline;
        while (Clock::now() < until) {
            std::string id = find_window(regex);
            if (!id.empty()) return id;
            if (exited(std::chrono::seconds(0))) {
                ADD_FAILURE() << "the program ended while we waited for a window named " << regex;
                return "";
            }
            std::this_thread::sleep_for(kPoll);
        }
        ADD_FAILURE() << "no window named " << regex << " appeared";
        return "";
    }

    // Waits until the window `wid` is no longer shown.
    bool wait_gone_id(const std::string& wid) {
        for (auto until = Clock::now() + kDeadline; Clock::now() < until; std::this_thread::sleep_for(kPoll)) {
            std::string out = run({"xdotool", "search", "--onlyvisible", "--name", "."});
            if (("\n" + out).find("\n" + wid + "\n") == std::string::npos) return true;
        }
        ADD_FAILURE() << "the window " << wid << " stayed open";
        return false;
    }

    bool wait_gone(const std::string& regex) {
        auto until = Clock::now() + kDeadline;
        while (Clock::now() < until) {
            if (find_window(regex).empty()) return true;
            std::this_thread::sleep_for(kPoll);
        }
        ADD_FAILURE() << "the window named " << regex << " stayed open";
        return false;
    }

    // Whether the program has ended within `within`; its exit status goes to status_.
    bool exited(std::chrono::seconds within) {
        if (pid_ <= 0) return true;
        auto until = Clock::now() + within;
        for (;;) {
            int st = 0;
            pid_t r = waitpid(pid_, &st, WNOHANG);
            if (r == pid_) {
                status_ = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
                pid_ = -1;
                return true;
            }
            if (Clock::now() >= until) return false;
            std::this_thread::sleep_for(kPoll);
        }
    }

    // A screenshot of the whole screen, kept as build/gui/screens/NAME-dpiN.png for a person to
    // look at (the tests compare pixels themselves).
    void shot(const std::string& name) {
        std::string dir = std::string(ZV_BINARY_DIR) + "/gui/screens";
        fs::create_directories(dir);
        run({"import", "-window", "root", dir + "/" + name + "-dpi" + std::to_string(dpi()) + ".png"});
    }

    // A click at dialog pixels (x, y), as the template places them at scale 1.
    void click_at(const std::string& wid, int x, int y) { click(wid, x * s_, y * s_); }

    void about_ok() {
        std::string about = wait_window("ZAVRIKON INFO");
        ASSERT_FALSE(about.empty());
        click_at(about, 112 + 71, 192 + 9);  // OK: 56,96 and 71 x 9 dialog units
        ASSERT_TRUE(wait_gone("ZAVRIKON INFO"));
    }

    // File/Open of the example bus voltage file up to its Select Node dialog.
    std::string open_vsoln(const std::string& file = kVsoln) {
        key({"alt+f", "o"});
        std::string ft = wait_window("^FILE TYPE$");
        if (ft.empty()) return "";
        click_at(ft, 50 + 10, 66 + 10);  // Vsoln: 25,33 and 32 x 10 dialog units
        key({"Return"});
        std::string open = wait_window("^Open Data File$");
        if (open.empty()) return "";
        type(file);
        key({"Return"});
        return wait_window("^Select Node$");
    }

    // Selects line `n` of the list whose top-left corner is (x, y) in the dialog: a click on the
    // first line, then the arrow keys.
    void pick_line(const std::string& dlg, int x, int y, int n) {
        click(dlg, (x + 12) * s_, (y + 8) * s_);
        std::vector<std::string> downs(static_cast<size_t>(n), "Down");
        if (n > 0) key(downs);
    }

    // Renders the same steps with zavrikon-render and exports them: at scale 1 the program's own
    // bitmap, at a larger scale the PNG the renderer draws at that output scale.
    std::optional<Image> expected(const std::vector<std::string>& actions, const std::string& name,
                                  const std::string& file = kVsoln, const std::string& kind = "vsoln") {
        std::vector<std::string> argv{kRenderer, "--kind", kind, file};
        argv.insert(argv.end(), actions.begin(), actions.end());
        std::string out = files_ + "/" + name + (s_ == 1 ? ".bmp" : ".png");
        if (s_ > 1) argv.insert(argv.end(), {"--output-scale", std::to_string(s_)});
        argv.insert(argv.end(), {"--export", out});
        int status = -1;
        run(argv, &status, dir_);
        EXPECT_EQ(status, 0) << "zavrikon-render failed for " << name;
        std::string why;
        if (s_ == 1) {
            auto img = load_bmp4(out, &why);
            EXPECT_TRUE(img) << why;
            return img;
        }
        auto img = parse_ppm(run({"convert", out, "-depth", "8", "ppm:-"}));
        EXPECT_TRUE(img) << out << " is not a picture ImageMagick reads";
        if (img) {
            EXPECT_EQ(img->w, 560 * s_);
            EXPECT_EQ(img->h, 440 * s_);
        }
        return img;
    }

    // Waits until the window's client area shows `chart`, centred across it; on failure keeps both
    // pictures.
    void expect_chart(const Image& chart, const std::string& name) {
        auto until = Clock::now() + kDeadline;
        std::string diff = "nothing captured";
        std::optional<Image> shot;
        while (Clock::now() < until) {
            Geometry g = geometry(main_);
            shot = capture();
            if (shot) {
                diff = first_difference(*shot, g.x + (g.w - kChartW * s_) / 2, g.y + g.h - kClientH * s_, chart, s_);
                if (diff.empty()) return;
            }
            std::this_thread::sleep_for(kPoll);
        }
        if (shot) write_ppm(*shot, dir_ + "/" + name + "-screen.ppm");
        ADD_FAILURE() << "the window never showed the exported chart " << name << ": " << diff
                      << "; kept " << dir_ << "/" << name << "-screen.ppm and " << files_ << "/"
                      << name << (s_ == 1 ? ".bmp" : ".png");
    }

    // The menu bar on screen: the centre of each title's text, left to right, in screen pixels.
    std::vector<int> menu_titles(const Image& shot, Geometry g) {
        int top = g.y + g.h - kClientH * s_ - 24 * s_;
        std::vector<bool> ink(static_cast<size_t>(g.w), false);
        for (int x = 0; x < g.w; ++x)
            for (int y = top + 2 * s_; y < top + 22 * s_; ++y) {
                const Rgb& c = shot.at(g.x + x, y);
                if (c.r < 64 && c.g < 64 && c.b < 64) ink[static_cast<size_t>(x)] = true;
            }
        return runs(ink, 6 * s_, g.x);
    }

    // The rows of the popup that opened under the title whose text starts at `left`: the centre
    // of each item's text, top to bottom, in screen pixels, and whether it is drawn in black (an
    // item that can be picked) rather than greyed.
    struct Row {
        int x, y;    // a point on its text
        bool black;  // its text, right of a check box, in black
    };
    std::vector<Row> popup_rows(const Image& shot, Geometry g, int centre) {
        auto grey = [](const Rgb& c) {
            return std::abs(c.r - 192) + std::abs(c.g - 192) + std::abs(c.b - 192) < 24;
        };
        // The popup's grey, inside its frame: from the title's centre left to the frame, then down
        // its margin.
        int top = g.y + g.h - kClientH * s_ + 2 * s_;
        int row = top + 2 * s_, left = centre;
        while (left > g.x && grey(shot.at(left - 1, row))) --left;
        if (centre - left < 8 * s_) return {};
        int height = 0;
        while (height < 300 * s_ && top + height < shot.h && grey(shot.at(left + 1 * s_, top + height))) ++height;
        std::vector<bool> ink(static_cast<size_t>(height), false), black(ink.size(), false);
        for (int y = 0; y < height; ++y)
            for (int x = left + 2 * s_; x < left + 40 * s_; ++x) {
                const Rgb& c = shot.at(x, top + y);
                int d = std::abs(c.r - 192) + std::abs(c.g - 192) + std::abs(c.b - 192);
                if (d > 120 && !(c == Rgb{255, 255, 255})) ink[static_cast<size_t>(y)] = true;
                if (x >= left + 18 * s_ && c.r < 40 && c.g < 40 && c.b < 40) black[static_cast<size_t>(y)] = true;
            }
        std::vector<Row> rows;
        for (int mid : runs(ink, 3 * s_, 0)) {
            int centre = mid;
            bool b = false;
            for (int y = std::max(0, centre - 5 * s_); y < std::min(height, centre + 5 * s_); ++y)
                b = b || black[static_cast<size_t>(y)];
            rows.push_back({left + 20 * s_, top + centre, b});
        }
        return rows;
    }

    // The centres of the runs of true in `on`, runs closer than `gap` joined, offset by `base`.
    static std::vector<int> runs(const std::vector<bool>& on, int gap, int base) {
        std::vector<int> out;
        int start = -1, last = -1;
        for (int i = 0; i <= static_cast<int>(on.size()); ++i) {
            bool v = i < static_cast<int>(on.size()) && on[static_cast<size_t>(i)];
            if (v) {
                if (start < 0) start = i;
                else if (i - last > gap) {
                    out.push_back(base + (start + last) / 2);
                    start = i;
                }
                last = i;
            } else if (i == static_cast<int>(on.size()) && start >= 0) {
                out.push_back(base + (start + last) / 2);
            }
        }
        return out;
    }

    // Opens the menu bar's title `title` (0: File) by mouse and waits for its popup of `items`
    // rows; the rows, or none when it did not open.
    std::vector<Row> open_menu_by_mouse(int title, size_t items) {
        Geometry g = geometry(main_);
        auto shot = capture();
        if (!shot) return {};
        std::vector<int> titles = menu_titles(*shot, g);
        if (static_cast<int>(titles.size()) <= title) {
            ADD_FAILURE() << "the menu bar shows " << titles.size() << " titles";
            return {};
        }
        run({"xdotool", "mousemove", std::to_string(titles[static_cast<size_t>(title)]),
             std::to_string(g.y + g.h - kClientH * s_ - 12 * s_), "click", "1"});
        auto until = Clock::now() + kDeadline;
        std::vector<Row> rows;
        while (Clock::now() < until) {
            shot = capture();
            if (shot) rows = popup_rows(*shot, g, titles[static_cast<size_t>(title)]);
            if (rows.size() == items) return rows;
            std::this_thread::sleep_for(kPoll);
        }
        if (shot) write_ppm(*shot, dir_ + "/popup.ppm");
        ADD_FAILURE() << "the popup showed " << rows.size() << " rows, not " << items << "; kept " << dir_
                      << "/popup.ppm";
        return rows;
    }

    void click_screen(int x, int y) {
        run({"xdotool", "mousemove", std::to_string(x), std::to_string(y), "click", "1"});
    }

    static std::map<int, Xvfb*> displays_;
    std::string name_, dir_, main_, files_;
    pid_t pid_ = -1;
    int status_ = -1;
    int s_ = 1;  // the scale the program draws at on this screen
};

std::map<int, Xvfb*> Screen::displays_;

// Select Node (DIALOG_SELBUS): the list at 8,6 dialog units, "Color ..." at 118,89 (37 x 14).
constexpr int kBusListX = 16, kBusListY = 12;

TEST_F(Screen, AboutBoxClosesWithEscape) {
    launch();
    std::string about = wait_window("ZAVRIKON INFO");
    ASSERT_FALSE(about.empty());
    key({"Escape"});
    ASSERT_TRUE(wait_gone("ZAVRIKON INFO"));
    // The main window takes commands now.
    key({"alt+f", "o"});
    EXPECT_FALSE(wait_window("^FILE TYPE$").empty());
}

TEST_F(Screen, OpenAndSelectNodeShowTheRenderersChart) {
    launch();
    about_ok();
    std::string sel = open_vsoln();
    ASSERT_FALSE(sel.empty());
    pick_line(sel, kBusListX, kBusListY, 0);
    key({"Return"});
    auto chart = expected({"--plot", "1:v"}, "bus1");
    ASSERT_TRUE(chart);
    expect_chart(*chart, "bus1");
}

TEST_F(Screen, ColourChosenForAPlotIsDrawn) {
    launch();
    about_ok();
    std::string sel = open_vsoln();
    ASSERT_FALSE(sel.empty());
    pick_line(sel, kBusListX, kBusListY, 2);
    click(sel, 236 + 37, 178 + 14);  // Color ...
    std::string chooser = wait_window("^Color$");
    ASSERT_FALSE(chooser.empty());
    click(chooser, 10 + 2 * 24 + 12, 30 + 1 * 24 + 12);  // the basic colour green, second row
    key({"Return"});
    ASSERT_TRUE(wait_gone("^Color$"));
    key({"Return"});
    auto chart = expected({"--plot", "3:i=#00ff00"}, "bus3i-green");
    ASSERT_TRUE(chart);
    expect_chart(*chart, "bus3i-green");
}

TEST_F(Screen, FifthAddShowsItsWarning) {
    launch();
    about_ok();
    std::string sel = open_vsoln();
    ASSERT_FALSE(sel.empty());
    pick_line(sel, kBusListX, kBusListY, 0);
    key({"Return"});
    ASSERT_TRUE(wait_gone("^Select Node$"));
    // A plotted bus leaves the list, so the first line is the next bus each time.
    for (int n = 1; n <= 3; ++n) {
        key({"ctrl+alt+a"});  // the accelerator for Plot/Add
        sel = wait_window("^Select Node$");
        ASSERT_FALSE(sel.empty());
        pick_line(sel, kBusListX, kBusListY, 0);
        key({"Return"});
        ASSERT_TRUE(wait_gone("^Select Node$"));
    }
    auto chart = expected({"--plot", "1:v", "--plot", "2:v", "--plot", "3:i", "--plot", "3:v"},
                          "four-plots");
    ASSERT_TRUE(chart);
    expect_chart(*chart, "four-plots");

    key({"alt+p", "a"});
    std::string warning = wait_window("^WARNING$");
    ASSERT_FALSE(warning.empty());
    EXPECT_TRUE(find_window("^Select Node$").empty());
    key({"Return"});
    EXPECT_TRUE(wait_gone("^WARNING$"));
    expect_chart(*chart, "four-plots");
}

// With four plots on the chart, File/Open with its file dialog cancelled leaves the chart as it
// was and asks for no fifth plot; Plot/Add still refuses.
TEST_F(Screen, CancelledOpenWithFourPlotsAddsNoFifth) {
    launch();
    about_ok();
    std::string sel = open_vsoln();
    ASSERT_FALSE(sel.empty());
    pick_line(sel, kBusListX, kBusListY, 0);
    key({"Return"});
    ASSERT_TRUE(wait_gone("^Select Node$"));
    for (int n = 1; n <= 3; ++n) {
        key({"ctrl+alt+a"});
        sel = wait_window("^Select Node$");
        ASSERT_FALSE(sel.empty());
        pick_line(sel, kBusListX, kBusListY, 0);
        key({"Return"});
        ASSERT_TRUE(wait_gone("^Select Node$"));
    }
    auto chart = expected({"--plot", "1:v", "--plot", "2:v", "--plot", "3:i", "--plot", "3:v"},
                          "four-plots");
    ASSERT_TRUE(chart);
    expect_chart(*chart, "four-plots");

    key({"alt+f", "o"});
    std::string ft = wait_window("^FILE TYPE$");
    ASSERT_FALSE(ft.empty());
    click(ft, 50 + 10, 66 + 10);  // Vsoln
    key({"Return"});
    ASSERT_FALSE(wait_window("^Open Data File$").empty());
    key({"Escape"});  // cancels the file dialog
    ASSERT_TRUE(wait_gone("^Open Data File$"));
    // Commands run in turn: once Plot/Add's warning is up, an Add after the Open would have come.
    key({"alt+p", "a"});
    ASSERT_FALSE(wait_window("^WARNING$").empty());
    EXPECT_TRUE(find_window("^Select Node$").empty()) << "the Add after the cancelled Open ran";
    key({"Return"});
    EXPECT_TRUE(wait_gone("^WARNING$"));
    expect_chart(*chart, "four-plots");
}

// The files in a folder whose names start with `prefix`.
std::vector<std::string> files_in(const std::string& dir, const std::string& prefix) {
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec))
        if (e.path().filename().string().rfind(prefix, 0) == 0) out.push_back(e.path().string());
    return out;
}

std::string bytes_of(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A second Zavrikon started in the folder of a running one keeps its chart in a private file:
// the first one's chart is neither blanked nor removed by it. When the first one crashes
// (kill -9), the next one started there takes the folder's chart file again.
TEST_F(Screen, TwoProgramsInOneFolderKeepTheirOwnCharts) {
    launch();
    about_ok();
    std::string sel = open_vsoln();
    ASSERT_FALSE(sel.empty());
    pick_line(sel, kBusListX, kBusListY, 0);
    key({"Return"});
    auto bus1 = expected({"--plot", "1:v"}, "bus1");
    ASSERT_TRUE(bus1);
    expect_chart(*bus1, "bus1");
    const std::string folderChart = dir_ + "/run/zavrik.met";
    const std::string runtime = dir_ + "/runtime";
    const std::string first = bytes_of(folderChart);
    ASSERT_FALSE(first.empty());
    EXPECT_TRUE(files_in(runtime, "zavrik").empty());

    const std::string firstWindow = main_;
    pid_t second = spawn("", "second.log");
    ASSERT_GT(second, 0);
    std::string secondWindow;
    auto until = Clock::now() + kDeadline;
    while (secondWindow.empty() && Clock::now() < until) {
        for (const auto& id : find_windows("^Zavrikon$"))
            if (id != firstWindow) secondWindow = id;
        if (secondWindow.empty()) std::this_thread::sleep_for(kPoll);
    }
    ASSERT_FALSE(secondWindow.empty()) << "the second program showed no window";
    main_ = secondWindow;
    about_ok();
    EXPECT_EQ(files_in(runtime, "zavrik").size(), 1u) << "the second program has no private chart file";
    sel = open_vsoln();
    ASSERT_FALSE(sel.empty());
    pick_line(sel, kBusListX, kBusListY, 1);
    key({"Return"});
    auto bus2 = expected({"--plot", "2:v"}, "bus2");
    ASSERT_TRUE(bus2);
    expect_chart(*bus2, "bus2");
    EXPECT_TRUE(find_window("^WARNING$").empty());
    EXPECT_EQ(bytes_of(folderChart), first) << "the second program drew into the first one's chart";

    key({"alt+f", "x"});
    int st = 0;
    bool ended = false;
    for (until = Clock::now() + kDeadline; !ended && Clock::now() < until;) {
        ended = waitpid(second, &st, WNOHANG) == second;
        if (!ended) std::this_thread::sleep_for(kPoll);
    }
    ASSERT_TRUE(ended) << "the second program still runs after File/Exit";
    EXPECT_EQ(bytes_of(folderChart), first) << "the second program's Exit removed the first one's chart";
    EXPECT_TRUE(files_in(runtime, "zavrik").empty()) << "the private chart file stayed";
    main_ = firstWindow;
    expect_chart(*bus1, "bus1");

    // The first one crashes; the next one takes the folder's chart file, empty at its start.
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
    launch();
    about_ok();
    EXPECT_TRUE(files_in(runtime, "zavrik").empty()) << "the folder's file was not taken again";
    EXPECT_NE(bytes_of(folderChart), first) << "the new program did not start its chart there";
    key({"alt+f", "x"});
    ASSERT_TRUE(exited(std::chrono::duration_cast<std::chrono::seconds>(kDeadline)));
    EXPECT_FALSE(fs::exists(folderChart));
}

// Started in a folder that cannot be written (even root can make no file in /proc), the program
// keeps its chart in a private file and shows it, without a word; Exit removes that file.
TEST_F(Screen, AFolderThatCannotBeWrittenStillShowsTheChart) {
    launch("/proc");
    about_ok();
    const std::string runtime = dir_ + "/runtime";
    EXPECT_EQ(files_in(runtime, "zavrik").size(), 1u);
    std::string sel = open_vsoln();
    ASSERT_FALSE(sel.empty());
    pick_line(sel, kBusListX, kBusListY, 0);
    key({"Return"});
    auto chart = expected({"--plot", "1:v"}, "bus1");
    ASSERT_TRUE(chart);
    expect_chart(*chart, "bus1");
    EXPECT_TRUE(find_window("^WARNING$").empty()) << "a warning about the chart file";
    key({"alt+f", "x"});
    ASSERT_TRUE(exited(std::chrono::duration_cast<std::chrono::seconds>(kDeadline)));
    EXPECT_EQ(status_, 0);
    EXPECT_TRUE(files_in(runtime, "zavrik").empty());
}

TEST_F(Screen, CoordinateWithANewVScaleRedraws) {
    launch();
    about_ok();
    std::string sel = open_vsoln();
    ASSERT_FALSE(sel.empty());
    pick_line(sel, kBusListX, kBusListY, 1);
    key({"Return"});
    auto before = expected({"--plot", "2:v"}, "bus2");
    ASSERT_TRUE(before);
    expect_chart(*before, "bus2");

    key({"alt+p", "c"});
    std::string coord = wait_window("^Change Coordinate$");
    ASSERT_FALSE(coord.empty());
    pick_line(coord, 20, 30, 4);  // V-Scale (at 10,15): " 2.0", fifth of the sorted entries
    key({"Return"});
    auto after = expected({"--plot", "2:v", "--v-scale", "2.0"}, "bus2-scale2");
    ASSERT_TRUE(after);
    expect_chart(*after, "bus2-scale2");
}

// The file-type dialog is left by Escape, by the window manager's Alt+F4 and by its close box:
// each time File/Open ends there (no open dialog comes, and the next File/Open finds its dialog
// again). Tab, Down and Enter then choose Vsoln.
TEST_F(Screen, FileTypeIsLeftByEscapeAltF4AndTheCloseBox) {
    launch();
    about_ok();
    for (const char* way : {"Escape", "alt+F4", "close box"}) {
        SCOPED_TRACE(way);
        key({"alt+f", "o"});
        std::string ft = wait_window("^FILE TYPE$");
        ASSERT_FALSE(ft.empty());
        shot(std::string("file-type-before-") + (way[0] == 'c' ? "close-box" : way));
        if (std::string(way) == "close box") {
            Geometry f = outer_geometry(ft);
            run({"xdotool", "mousemove", std::to_string(f.x + f.w - 10), std::to_string(f.y + 10), "click", "1"});
        } else {
            key_to(ft, {way});
        }
        ASSERT_TRUE(wait_gone("^FILE TYPE$"));
        expect_absent("^Open Data File$", "File/Open went on after its file-type dialog was left");
    }
    key({"alt+f", "o"});
    ASSERT_FALSE(wait_window("^FILE TYPE$").empty());
    key({"Tab", "Down", "Return"});
    ASSERT_FALSE(wait_window("^Open Data File$").empty());
    shot("file-type-tab-down-enter");
    type(kVsoln);
    key({"Return"});
    EXPECT_FALSE(wait_window("^Select Node$").empty());
}

// Select Node: Escape leaves it with nothing added; a double-click on a line adds that line; after
// the colour chooser the keyboard is back on the list, so End and Enter add the last line in the
// colour chosen; Enter on a focused "Color ..." opens the chooser instead of ending as OK.
TEST_F(Screen, SelectNodeIsLeftByEscapeAndAnsweredByADoubleClick) {
    launch();
    about_ok();
    std::string sel = open_vsoln();
    ASSERT_FALSE(sel.empty());
    key({"Escape"});
    ASSERT_TRUE(wait_gone("^Select Node$"));
    Image empty;  // no plot: the chart stays blank
    empty.w = kChartW * s_;
    empty.h = 440 * s_;
    empty.px.assign(static_cast<size_t>(empty.w) * empty.h, Rgb{255, 255, 255});
    expect_chart(empty, "empty");

    key({"ctrl+alt+a"});
    sel = wait_window("^Select Node$");
    ASSERT_FALSE(sel.empty());
    run({"xdotool", "mousemove", "--window", sel, std::to_string((kBusListX + 12) * s_),
         std::to_string((kBusListY + 8 + 16) * s_), "click", "--repeat", "2", "--delay", "80", "1"});
    ASSERT_TRUE(wait_gone("^Select Node$")) << "a double-click did not choose the line";
    auto second = expected({"--plot", "2:v"}, "bus2-by-double-click");
    ASSERT_TRUE(second);
    expect_chart(*second, "bus2-by-double-click");
    shot("select-node-double-click");

    key({"ctrl+alt+a"});
    sel = wait_window("^Select Node$");
    ASSERT_FALSE(sel.empty());
    key({"shift+Tab", "Return"});  // the keyboard onto "Color ...", and Enter presses it
    ASSERT_FALSE(wait_window("^Color$").empty()) << "Enter on Color ... did not open the chooser";
    EXPECT_FALSE(find_window("^Select Node$").empty());
    key({"Home", "Right", "Right", "Down", "Return"});  // the basic green
    ASSERT_TRUE(wait_gone("^Color$"));
    shot("select-node-after-colour");
    key({"End", "Return"});
    ASSERT_TRUE(wait_gone("^Select Node$"));
    auto two = expected({"--plot", "2:v", "--plot", "12:v=#00ff00"}, "bus12-green");
    ASSERT_TRUE(two);
    expect_chart(*two, "bus12-green");
}

// A file refused as the wrong kind leaves the chart, its plots, the study and the title as they
// were, and the refusal says what the file looks like; a cancelled open dialog adds nothing.
TEST_F(Screen, ARefusedFileLeavesTheStudyAsItWas) {
    launch();
    about_ok();
    std::string sel = open_vsoln();
    ASSERT_FALSE(sel.empty());
    pick_line(sel, kBusListX, kBusListY, 0);
    key({"Return"});
    auto chart = expected({"--plot", "1:v"}, "bus1");
    ASSERT_TRUE(chart);
    expect_chart(*chart, "bus1");
    EXPECT_EQ(title(main_), "Zavrikon - feeder_f2_vsoln.csv");

    key({"alt+f", "o"});
    ASSERT_FALSE(wait_window("^FILE TYPE$").empty());
    key({"Return"});  // Vsoln, the kind used last, is ticked
    ASSERT_FALSE(wait_window("^Open Data File$").empty());
    type(std::string(ZV_SOURCE_DIR) + "/examples/feeder_f2_isoln.csv");
    key({"Return"});
    ASSERT_FALSE(wait_window("^File Reading Error$").empty());
    shot("refused-file");
    key({"Return"});
    ASSERT_TRUE(wait_gone("^File Reading Error$"));
    expect_chart(*chart, "bus1");
    EXPECT_EQ(title(main_), "Zavrikon - feeder_f2_vsoln.csv");
    expect_absent("^Select Node$", "an Add followed the refused file");

    key({"alt+f", "o"});
    ASSERT_FALSE(wait_window("^FILE TYPE$").empty());
    key({"Return"});
    ASSERT_FALSE(wait_window("^Open Data File$").empty());
    key({"Escape"});
    ASSERT_TRUE(wait_gone("^Open Data File$"));
    // Commands run in turn: once Plot/Add's dialog is up, an Add after the Open would have come.
    key({"ctrl+alt+a"});
    sel = wait_window("^Select Node$");
    ASSERT_FALSE(sel.empty());
    EXPECT_EQ(find_windows("^Select Node$").size(), 1u);
    key({"Escape"});
    expect_chart(*chart, "bus1");
}

// An enlarged window shows the chart at the largest whole scale that fits, centred, as the
// renderer draws it at that scale; the window manager's maximise (a double-click on the title
// bar) enlarges it.
TEST_F(Screen, AMaximisedWindowShowsTheChartLargerAndCentred) {
    launch();
    about_ok();
    std::string sel = open_vsoln();
    ASSERT_FALSE(sel.empty());
    pick_line(sel, kBusListX, kBusListY, 2);
    key({"Return"});
    ASSERT_TRUE(wait_gone("^Select Node$"));
    Geometry before = geometry(main_);
    Geometry frame = outer_geometry(main_);
    run({"xdotool", "mousemove", std::to_string(frame.x + frame.w / 2), std::to_string(frame.y + 6), "click",
         "--repeat", "2", "--delay", "80", "1"});
    Geometry g = before;
    for (auto until = Clock::now() + kDeadline; Clock::now() < until && g.w == before.w;) {
        std::this_thread::sleep_for(kPoll);
        g = geometry(main_);
    }
    ASSERT_GT(g.w, before.w) << "the window was not maximised";
    const int clientH = g.h - 24 * s_;  // below the menu bar
    const int k = std::clamp(std::min(g.w / kChartW, clientH / 440), s_, 4);
    std::string png = files_ + "/maximised.png";
    rendered({"--plot", "3:i", "--output-scale", std::to_string(k), "--export", png}, png);
    auto page = parse_ppm(run({"convert", png, "-depth", "8", "ppm:-"}));
    ASSERT_TRUE(page);
    const int left = g.x + (g.w - kChartW * k) / 2, top = g.y + 24 * s_ + std::max(0, (clientH - 440 * k) / 2);
    std::string diff = "nothing captured";
    for (auto until = Clock::now() + kDeadline; Clock::now() < until && !diff.empty();) {
        auto shotNow = capture();
        if (shotNow) diff = first_difference(*shotNow, left, top, *page, k, kChartW * k, std::min(440 * k, clientH));
        if (!diff.empty()) std::this_thread::sleep_for(kPoll);
    }
    EXPECT_EQ(diff, "") << "at scale " << k;
    shot("maximised");
}

// zavrikon FILE: the file opens at start as the kind it fits, its Add follows the About box, and
// the title names it; choosers open centred over the main window wherever the pointer is.
TEST_F(Screen, AFileNamedAtStartOpensAndChoosersOpenOverTheWindow) {
    launch("", {kVsoln});
    about_ok();
    std::string sel = wait_window("^Select Node$");
    ASSERT_FALSE(sel.empty()) << "the file named at start did not open";
    pick_line(sel, kBusListX, kBusListY, 0);
    key({"Return"});
    auto chart = expected({"--plot", "1:v"}, "bus1");
    ASSERT_TRUE(chart);
    expect_chart(*chart, "bus1");
    EXPECT_EQ(title(main_), "Zavrikon - feeder_f2_vsoln.csv");

    run({"xdotool", "windowmove", "--sync", main_, "150", "60"});
    run({"xdotool", "mousemove", "0", "0"});
    Geometry m = outer_geometry(main_);
    auto centred = [&](const std::string& wid) {
        Geometry c = outer_geometry(wid);
        int dx = (c.x + c.w / 2) - (m.x + m.w / 2), dy = (c.y + c.h / 2) - (m.y + m.h / 2);
        bool clamped = c.x == 0 || c.y == 0;  // kept on a screen smaller than it
        return (std::abs(dx) <= 20 && std::abs(dy) <= 20) || clamped;
    };
    key({"alt+f", "e"});
    std::string chooser = wait_window("^Export Bitmap File$");
    ASSERT_FALSE(chooser.empty());
    EXPECT_TRUE(centred(chooser)) << "the file chooser is not over the window";
    shot("chooser-centred");
    key({"Escape"});
    ASSERT_TRUE(wait_gone("^Export Bitmap File$"));
    key({"ctrl+alt+a"});
    sel = wait_window("^Select Node$");
    ASSERT_FALSE(sel.empty());
    click_at(sel, 236 + 37, 178 + 14);  // Color ...
    std::string colour = wait_window("^Color$");
    ASSERT_FALSE(colour.empty());
    EXPECT_TRUE(centred(colour)) << "the colour chooser is not over the window";
    key({"Escape"});
    ASSERT_TRUE(wait_gone("^Color$"));
    key({"Escape"});
}

TEST_F(Screen, ExitEndsTheProgramAndRemovesTheChartFile) {
    launch();
    about_ok();
    std::string sel = open_vsoln();
    ASSERT_FALSE(sel.empty());
    pick_line(sel, kBusListX, kBusListY, 0);
    key({"Return"});
    // Once the chart is on screen the Add has ended, its recording too.
    auto chart = expected({"--plot", "1:v"}, "bus1");
    ASSERT_TRUE(chart);
    expect_chart(*chart, "bus1");
    std::string metafile = dir_ + "/run/zavrik.met";
    ASSERT_TRUE(fs::exists(metafile));

    key({"alt+f", "x"});
    ASSERT_TRUE(exited(std::chrono::duration_cast<std::chrono::seconds>(kDeadline)))
        << "the program still runs after File/Exit";
    EXPECT_EQ(status_, 0);
    EXPECT_FALSE(fs::exists(metafile));
}

}  // namespace

// Plot/Spectrum by keyboard draws the spectrum at once; Plot/Limits ... by mouse and its dialog
// by mouse and keyboard draw the standards chosen; a bad number is refused in a box and the dialog
// stays.
TEST_F(Screen, SpectrumAndLimitsByKeyboardAndMouse) {
    launch();
    about_ok();
    std::string sel = open_vsoln();
    ASSERT_FALSE(sel.empty());
    pick_line(sel, kBusListX, kBusListY, 3);  // 3:v, after 1:v, 2:v and 3:i
    key({"Return"});
    ASSERT_TRUE(wait_gone("^Select Node$"));
    key({"alt+p", "s"});
    auto spectrum = expected({"--plot", "3:v", "--chart", "spectrum"}, "spectrum");
    ASSERT_TRUE(spectrum);
    expect_chart(*spectrum, "spectrum");

    // The Plot menu by mouse: its sixth item, Limits ...; in the dialog EN 50160 and OK.
    std::vector<Row> rows = open_menu_by_mouse(1, 6);
    ASSERT_EQ(rows.size(), 6u);
    for (const Row& r : rows) EXPECT_TRUE(r.black) << "an item greyed at " << r.y;
    click_screen(rows[5].x, rows[5].y);
    std::string lim = wait_window("^Limits$");
    ASSERT_FALSE(lim.empty());
    auto shot = capture();
    if (shot) write_ppm(*shot, dir_ + "/limits-dialog.ppm");  // to look at
    click_at(lim, 24 + 10, 104 + 10);  // EN 50160: 12,52 and 76 x 10 dialog units
    click_at(lim, 212 + 20, 32 + 14);  // OK: 106,16 and 40 x 14
    ASSERT_TRUE(wait_gone("^Limits$"));
    auto en = expected({"--plot", "3:v", "--chart", "spectrum", "--standard", "en50160"}, "spectrum-en50160");
    ASSERT_TRUE(en);
    expect_chart(*en, "spectrum-en50160");

    // By keyboard: the arrows tick IEEE 519-2022 (the group is entered at EN 50160, the one
    // checked), Tab goes on to the bus kV; a comma for a decimal point is refused in a box, and the
    // dialog stays with what was typed.
    key({"alt+p", "l"});
    lim = wait_window("^Limits$");
    ASSERT_FALSE(lim.empty());
    key({"Up", "Tab"});
    type("13,8");
    key({"Return"});
    ASSERT_FALSE(wait_window("^WARNING$").empty());
    key({"Return"});
    ASSERT_TRUE(wait_gone("^WARNING$"));
    ASSERT_FALSE(find_window("^Limits$").empty()) << "the dialog closed on a bad number";
    click_at(lim, 96 + 20, 136 + 12);
    key({"ctrl+a"});
    type("13.8");
    click_at(lim, 96 + 20, 168 + 12);  // Isc/IL: 48,84
    type("35");
    key({"Return"});
    ASSERT_TRUE(wait_gone("^Limits$"));
    auto ieee = expected({"--plot", "3:v", "--chart", "spectrum", "--standard", "ieee519-2022", "--kv", "13.8",
                          "--isc-il", "35"},
                         "spectrum-ieee2022");
    ASSERT_TRUE(ieee);
    expect_chart(*ieee, "spectrum-ieee2022");

    // Unchecked, by mouse: the waveform again.
    rows = open_menu_by_mouse(1, 6);
    ASSERT_EQ(rows.size(), 6u);
    click_screen(rows[4].x, rows[4].y);
    auto waveform = expected({"--plot", "3:v"}, "waveform");
    ASSERT_TRUE(waveform);
    expect_chart(*waveform, "waveform");
}

// An impedance file has no spectrum: both items are greyed, and their keys do nothing.
TEST_F(Screen, SpectrumItemsAreGreyedForAnImpedanceFile) {
    launch();
    about_ok();
    key({"alt+f", "o"});
    std::string ft = wait_window("^FILE TYPE$");
    ASSERT_FALSE(ft.empty());
    click_at(ft, 50 + 10, 96 + 10);  // Zbus: 25,48 and 32 x 10 dialog units
    key({"Return"});
    ASSERT_FALSE(wait_window("^Open Data File$").empty());
    type(std::string(ZV_SOURCE_DIR) + "/examples/feeder_f2_zsoln.csv");
    key({"Return"});
    std::string sel = wait_window("^Select Bus$");
    ASSERT_FALSE(sel.empty());
    pick_line(sel, 16, 38, 0);  // 3,3: the list at 8,19 dialog units
    key({"Return"});
    const std::string zsoln = std::string(ZV_SOURCE_DIR) + "/examples/feeder_f2_zsoln.csv";
    auto scan = expected({"--plot", "3,3"}, "scan", zsoln, "zsoln");
    ASSERT_TRUE(scan);
    expect_chart(*scan, "scan");

    std::vector<Row> rows = open_menu_by_mouse(1, 6);
    ASSERT_EQ(rows.size(), 6u);
    EXPECT_TRUE(rows[0].black);
    EXPECT_FALSE(rows[4].black) << "Spectrum is not greyed";
    EXPECT_FALSE(rows[5].black) << "Limits ... is not greyed";
    click_screen(rows[4].x, rows[4].y);  // a greyed item: the popup stays
    key({"Escape"});
    key({"alt+p", "l"});
    key({"Escape"});
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(find_window("^Limits$").empty());
    expect_chart(*scan, "scan");
}

namespace {

// The close box: a dialog's ends it as Cancel (the file-type dialog's ends File/Open); the main
// window's does nothing while a dialog is open over it, and then ends the program, its chart file
// gone.
TEST_F(Screen, CloseBoxCancelsDialogsAndEndsTheProgram) {
    ASSERT_EQ(access(kCloseBox.c_str(), X_OK), 0) << kCloseBox << " was not built";
    launch();
    about_ok();
    key({"alt+f", "o"});
    std::string ft = wait_window("^FILE TYPE$");
    ASSERT_FALSE(ft.empty());
    run({kCloseBox, main_});  // ignored: the main window is disabled under the dialog
    run({kCloseBox, ft});
    ASSERT_TRUE(wait_gone("^FILE TYPE$"));
    std::string sel = open_vsoln();  // Open still works, and no open dialog followed the close
    ASSERT_FALSE(sel.empty());
    pick_line(sel, kBusListX, kBusListY, 0);
    key({"Return"});
    // Once the chart is on screen the Add has ended, its recording too.
    auto chart = expected({"--plot", "1:v"}, "bus1");
    ASSERT_TRUE(chart);
    expect_chart(*chart, "bus1");
    std::string metafile = dir_ + "/run/zavrik.met";
    ASSERT_TRUE(fs::exists(metafile));

    run({kCloseBox, main_});
    ASSERT_TRUE(exited(std::chrono::duration_cast<std::chrono::seconds>(kDeadline)))
        << "the program still runs after its window was closed";
    EXPECT_EQ(status_, 0);
    EXPECT_FALSE(fs::exists(metafile));
}

TEST_F(Screen, UnderAnOpenDialogTheWindowRepaintsFromTheChartFile) {
    launch();
    about_ok();
    std::string sel = open_vsoln();
    ASSERT_FALSE(sel.empty());
    pick_line(sel, kBusListX, kBusListY, 0);
    key({"Return"});
    auto chart = expected({"--plot", "1:v"}, "bus1");
    ASSERT_TRUE(chart);
    expect_chart(*chart, "bus1");

    key({"ctrl+alt+a"});
    sel = wait_window("^Select Node$");
    ASSERT_FALSE(sel.empty());
    // Without its file the chart replays as nothing: what the uncovered window shows next is
    // the program's own repaint, not a copy kept on screen.
    ASSERT_TRUE(fs::remove(dir_ + "/run/zavrik.met"));
    run({"xdotool", "windowmove", "--sync", sel, "450", "320"});

    Geometry g = geometry(main_), d = outer_geometry(sel);
    int top = g.y + g.h - kClientH;
    auto blank = [&](const Image& shot) {
        for (int y = top; y < top + kClientH; ++y)
            for (int x = g.x; x < g.x + kChartW; ++x) {
                bool covered = x >= d.x && x < d.x + d.w && y >= d.y && y < d.y + d.h;
                if (!covered && !(shot.at(x, y) == Rgb{255, 255, 255})) return false;
            }
        return true;
    };
    auto until = Clock::now() + kDeadline;
    bool repainted = false;
    while (!repainted && Clock::now() < until) {
        auto shot = capture();
        repainted = shot && blank(*shot);
        if (!repainted) std::this_thread::sleep_for(kPoll);
    }
    EXPECT_TRUE(repainted) << "the window did not repaint from the (now missing) chart file";
    EXPECT_FALSE(find_window("^Select Node$").empty());
}

// The window's identity for the desktop: its class (a launcher entry names it) and its icon at
// each size a desktop may show, 32 to 128 pixels, each pixel of the program's icon a square.
TEST_F(Screen, WindowClassAndIconsAreTheProgramsOwn) {
    ASSERT_TRUE(on_path("xprop")) << "xprop is not installed (make test installs x11-utils)";
    launch();
    EXPECT_NE(run({"xprop", "-id", main_, "WM_CLASS"}).find("\"zavrikon\", \"Zavrikon\""),
              std::string::npos);
    const IconData* icon = plat::resources().icon("ZAVRIK");
    ASSERT_NE(icon, nullptr);
    // _NET_WM_ICON: for each icon its width, height, then one 0xAARRGGBB value a pixel, rows top
    // first.
    std::string out = run({"xprop", "-id", main_, "-notype", "-f", "_NET_WM_ICON", "32c", "=$0+",
                           "_NET_WM_ICON"});
    auto eq = out.find('=');
    ASSERT_NE(eq, std::string::npos) << "the window has no icon: " << out;
    std::vector<unsigned long> v;
    std::stringstream in(out.substr(eq + 1));
    std::string item;
    while (std::getline(in, item, ',')) v.push_back(std::stoul(item));
    size_t at = 0;
    for (int k = 1; k <= 4; ++k) {
        SCOPED_TRACE("the icon at " + std::to_string(k) + " times its size");
        ASSERT_GE(v.size(), at + 2);
        const unsigned long w = static_cast<unsigned long>(icon->width * k);
        ASSERT_EQ(v[at], w);
        ASSERT_EQ(v[at + 1], static_cast<unsigned long>(icon->height * k));
        ASSERT_GE(v.size(), at + 2 + w * v[at + 1]);
        for (size_t i = 0; i < w * v[at + 1]; ++i) {
            size_t x = i % w, y = i / w;
            COLORREF c = icon->rgb[(y / k) * icon->width + x / k];
            unsigned long argb = 0xFF000000ul | static_cast<unsigned long>(GetRValue(c)) << 16 |
                                 static_cast<unsigned long>(GetGValue(c)) << 8 | GetBValue(c);
            ASSERT_EQ(v[at + 2 + i], argb) << "first difference at (" << x << ", " << y << ")";
        }
        at += 2 + w * v[at + 1];
    }
    EXPECT_EQ(at, v.size());
}

}  // namespace

namespace {

// The same program on a screen of 96 and one of 192 dots per inch: at 192 everything is drawn at
// scale 2, the chart pixel for pixel as the renderer replays it at that scale.
class Scaled : public Screen, public ::testing::WithParamInterface<int> {
protected:
    int dpi() const override { return GetParam(); }

    // A study of `buses` buses, each with a voltage and an injected current: twice as many lines
    // in the selection list, ordered by bus number ("    1 i", "    1 v", "    2 i", ...).
    std::string large_study(int buses) {
        std::string path = files_ + "/large_vsoln.csv";
        std::ofstream f(path);
        f << "LARGE STUDY\nBUS VOLTAGE SOLUTION\nCASE 1\nORDER,BUS,VMAG,VANG,IMAG,IANG,NAME\n";
        for (int order : {1, 5})
            for (int b = 1; b <= buses; ++b)
                f << order << ".0," << b << "," << (order == 1 ? "1.0000E+02" : "2.5000E+00") << ","
                  << (b % 360) << ".00," << (order == 1 ? "1.0000E+01" : "1.5000E+00") << ","
                  << ((b * 7) % 360) << ".00,\"BUS " << b << "\"\n";
        return path;
    }

    // Where the highlight of the selected line starts, on screen, in the list whose inner
    // top-left corner is at dialog pixels (x, y) at scale 1 and h high; -1 when none shows.
    int highlight_top(const std::string& dlg, int x, int y, int h) {
        Geometry d = geometry(dlg);
        auto shot = capture();
        if (!shot) return -1;
        int col = d.x + (x + 4) * s_;  // left of the text, right of the focus frame
        for (int yy = d.y + y * s_; yy < d.y + (y + h) * s_; ++yy) {
            const Rgb& c = shot->at(col, yy);
            if (!(c == Rgb{255, 255, 255}) && !(c == Rgb{0, 0, 0})) return yy;
        }
        return -1;
    }

    // Waits until the highlight is somewhere other than `not_at`.
    int highlight_moved(const std::string& dlg, int not_at) {
        auto until = Clock::now() + kDeadline;
        int at = -1;
        while (Clock::now() < until) {
            at = highlight_top(dlg, 18, 14, 196);  // inside the list's frame
            if (at >= 0 && at != not_at) return at;
            std::this_thread::sleep_for(kPoll);
        }
        return at;
    }
};

TEST_P(Scaled, WindowIsScaleTimesTheClientAreaAndShowsTheRenderersChart) {
    launch();
    Geometry g = geometry(main_);
    EXPECT_EQ(g.w, kClientW * s_);
    EXPECT_EQ(g.h, (kClientH + 24) * s_);  // the menu bar over the client area
    about_ok();
    std::string sel = open_vsoln();
    ASSERT_FALSE(sel.empty());
    pick_line(sel, kBusListX, kBusListY, 2);
    key({"Return"});
    auto chart = expected({"--plot", "3:i"}, "bus3i");
    ASSERT_TRUE(chart);
    expect_chart(*chart, "bus3i");
}

// Every text of every template fits the room its control leaves it, in the face and size the
// backend draws dialogs with, at scales 1 and 2. The one text the template itself cuts (its second
// line is another control's) breaks where the next control goes on.
TEST_P(Scaled, TemplateTextsFitTheirBoxes) {
    if (GetParam() != 96) GTEST_SKIP() << "measured at both scales on the first screen";
    std::string why;
    static bool open = plat::fltk_open_display(&why);
    ASSERT_TRUE(open) << why;
    const std::string cut = "The selection has either zero or infinite impedance and will not be plotted";
    size_t measured = 0;
    for (int scale : {1, 2}) {
        for (const plat::TemplateText& t : plat::fltk_template_texts(scale)) {
            SCOPED_TRACE(t.dialog + " \"" + t.text + "\" at scale " + std::to_string(scale));
            ++measured;
            EXPECT_LE(t.textW, t.roomW);
            ASSERT_FALSE(t.lines.empty());
            ASSERT_EQ(t.inkTop.size(), t.lines.size());
            size_t shown = t.lines.size();
            if (t.text == cut) {
                EXPECT_EQ(t.lines[0], "The selection has either zero or infinite");
                shown = 1;
            } else {
                EXPECT_EQ(t.lines.size(), 1u);
            }
            for (size_t i = 0; i < shown; ++i) {
                EXPECT_GE(t.inkTop[i], 0) << t.lines[i];
                EXPECT_LE(t.inkBottom[i], t.roomH) << t.lines[i];
            }
        }
    }
    EXPECT_GE(measured, 2u * 28);  // all seven templates' texts
}

TEST_P(Scaled, TypingABusNumberSelectsItsLineInALargeList) {
    std::string study = large_study(20000);
    launch();
    about_ok();
    std::string sel = open_vsoln(study);
    ASSERT_FALSE(sel.empty());
    // "1234" finds bus 1234's first line (its current, " 1234 i"); a blank and the kind, in either
    // case, go on to its voltage.
    pick_line(sel, kBusListX, kBusListY, 0);
    type("1234 V");
    key({"Return"});
    auto chart = expected({"--plot", "1234:v"}, "bus1234v", study);
    ASSERT_TRUE(chart);
    expect_chart(*chart, "bus1234v");
}

TEST_P(Scaled, PageDownMovesTheSelectionToTheLastWholeLineAndAWheelNotchScrollsThree) {
    std::string study = large_study(300);
    launch();
    about_ok();
    std::string sel = open_vsoln(study);
    ASSERT_FALSE(sel.empty());
    // The list (8,6 and 103 x 100 dialog units): the highlights of the second and the sixth line
    // give the lines' pitch on screen (the first's may start under the list's frame).
    pick_line(sel, kBusListX, kBusListY, 0);
    int first = highlight_moved(sel, -1);
    ASSERT_GE(first, 0) << "no line highlighted after a click";
    key({"Down"});
    int second = highlight_moved(sel, first);
    key({"Down", "Down", "Down", "Down"});
    int sixth = highlight_moved(sel, second);
    ASSERT_EQ((sixth - second) % 4, 0);
    int pitch = (sixth - second) / 4;
    ASSERT_GT(pitch, 0);
    // A wheel notch scrolls three lines: the sixth line's highlight rises by three.
    run({"xdotool", "mousemove", "--window", sel, std::to_string(60 * s_), std::to_string(60 * s_),
         "click", "5"});
    EXPECT_EQ(highlight_moved(sel, sixth), second + pitch);
    run({"xdotool", "click", "4"});
    EXPECT_EQ(highlight_moved(sel, second + pitch), sixth);
    key({"Home", "Next"});
    int paged = highlight_moved(sel, sixth);
    ASSERT_GE(paged, 0);
    ASSERT_EQ((paged - second) % pitch, 0);
    // The selection went to the last line wholly in view, and Enter adds that line's bus.
    int row = (paged - second) / pitch + 1;
    int listH = 200 * s_ - 4;  // inside its 2-pixel frame
    EXPECT_EQ(row, listH / pitch - 1) << "lines " << pitch << " pixels apart";
    ASSERT_GT(row, 1) << "PageDown did not move the selection a page";
    key({"Return"});
    std::string item = std::to_string(row / 2 + 1) + (row % 2 ? ":v" : ":i");
    auto chart = expected({"--plot", item}, "pagedown", study);
    ASSERT_TRUE(chart);
    expect_chart(*chart, "pagedown");
}

// File/Export by the extension typed: PNG and SVG at the window's scale and the chart's numbers,
// the very bytes the renderer writes; a file that exists is replaced only after Yes (No brings the
// chooser back, and Escape there leaves the file as it was).
TEST_P(Scaled, ExportWritesTheKindTypedAndAsksBeforeReplacing) {
    launch();
    about_ok();
    std::string sel = open_vsoln();
    ASSERT_FALSE(sel.empty());
    pick_line(sel, kBusListX, kBusListY, 0);
    key({"Return"});
    ASSERT_TRUE(wait_gone("^Select Node$"));
    // The chooser's window, once the path is typed into it and Enter pressed.
    auto export_as = [&](const std::string& path) {
        key({"alt+f", "e"});
        std::string chooser = wait_window("^Export Bitmap File$");
        EXPECT_FALSE(chooser.empty());
        type(path);
        key({"Return"});
        return chooser;
    };
    // The question, captioned as the chooser was: a window of that name that is not the chooser.
    auto question = [&](const std::string& chooser) {
        for (auto until = Clock::now() + kDeadline; Clock::now() < until; std::this_thread::sleep_for(kPoll))
            for (const auto& id : find_windows("^Export Bitmap File$"))
                if (id != chooser) return id;
        return std::string();
    };
    auto written = [&](const std::string& path) {
        for (auto until = Clock::now() + kDeadline; Clock::now() < until; std::this_thread::sleep_for(kPoll))
            if (fs::exists(path) && find_window("^Export Bitmap File$").empty()) return bytes_of(path);
        return std::string();
    };
    const std::string scale = std::to_string(s_);
    const struct {
        const char* name;
        std::vector<std::string> render;
    } outputs[] = {
        {"chart.png", {"--output-scale", scale, "--export"}},
        {"chart.svg", {"--output-scale", scale, "--export"}},
        {"chart.csv", {"--data"}},
        {"chart.bmp", {"--export"}},
    };
    for (const auto& o : outputs) {
        SCOPED_TRACE(o.name);
        const std::string path = files_ + "/" + o.name, theirs = files_ + "/renderer-" + o.name;
        export_as(path);
        std::string mine = written(path);
        std::vector<std::string> actions{"--plot", "1:v"};
        actions.insert(actions.end(), o.render.begin(), o.render.end());
        actions.push_back(theirs);
        EXPECT_FALSE(mine.empty());
        EXPECT_TRUE(mine == rendered(actions, theirs)) << path << " is not what the renderer writes";
    }

    // By the filter chosen: PNG at 560 x 440 (the second entry of the list at scale 1, the third
    // where the window is drawn at 2), the name typed without an extension getting it.
    {
        key({"alt+f", "e"});
        std::string chooser = wait_window("^Export Bitmap File$");
        ASSERT_FALSE(chooser.empty());
        click_at(chooser, 150, 30);  // the chooser's Show: list
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        if (s_ == 1) run({"xdotool", "key", "Down"});
        else run({"xdotool", "key", "Down", "Down"});
        run({"xdotool", "key", "Return"});
        click_at(chooser, 300, 320);  // its file name
        run({"xdotool", "key", "ctrl+a"});
        run({"xdotool", "type", "--", files_ + "/by-filter"});
        shot("export-by-filter");
        run({"xdotool", "key", "Return"});
        std::string png = written(files_ + "/by-filter.png");
        std::string theirs = files_ + "/renderer-by-filter.png";
        EXPECT_TRUE(png == rendered({"--plot", "1:v", "--export", theirs}, theirs))
            << "by-filter.png is not the renderer's PNG at 560 x 440";
    }

    const std::string png = files_ + "/chart.png", before = bytes_of(png);
    std::ofstream(png, std::ios::trunc) << "keep me";
    std::string ask = question(export_as(png));
    ASSERT_FALSE(ask.empty()) << "no question before the file was replaced";
    shot("replace-question");
    key({"n"});  // No: the chooser comes back for another name
    ASSERT_TRUE(wait_gone_id(ask));
    ASSERT_FALSE(wait_window("^Export Bitmap File$").empty());
    key({"Escape"});
    ASSERT_TRUE(wait_gone("^Export Bitmap File$"));
    EXPECT_EQ(bytes_of(png), "keep me");
    ask = question(export_as(png));
    ASSERT_FALSE(ask.empty());
    key({"Return"});  // Yes
    bool replaced = false;
    for (auto until = Clock::now() + kDeadline; !replaced && Clock::now() < until; std::this_thread::sleep_for(kPoll))
        replaced = bytes_of(png) == before;
    EXPECT_TRUE(replaced) << "Yes did not replace the file with the chart";
}

// Tab onto the radio buttons and an arrow ticks the next one (Space the one with the keyboard),
// and the check stays: FLTK's own key handling would clear it again.
TEST_P(Scaled, TabAndAnArrowTickARadioButtonAndTheCheckStays) {
    launch();
    about_ok();
    key({"alt+f", "o"});
    std::string ft = wait_window("^FILE TYPE$");
    ASSERT_FALSE(ft.empty());
    auto mark_is_black = [&](int unitsY) {
        Geometry d = geometry(ft);
        auto shot = capture();
        int r = 11 * s_;  // the mark is the text's size, 2 pixels in
        return shot && shot->at(d.x + 50 * s_ + 2 + r / 2, d.y + unitsY * 2 * s_ + 10 * s_) == Rgb{0, 0, 0};
    };
    auto wait_mark = [&](int unitsY) {
        auto until = Clock::now() + kDeadline;
        while (Clock::now() < until && !mark_is_black(unitsY)) std::this_thread::sleep_for(kPoll);
        return mark_is_black(unitsY);
    };
    // The focus starts on OK, the template's one tab stop; Tab goes to the group (Isoln, not
    // ticked), Space ticks it, Down moves on to Vsoln (25,33 and 32 x 10 dialog units) and ticks it.
    key({"Tab", "space"});
    ASSERT_TRUE(wait_mark(18)) << "Isoln shows no check after Space";
    key({"Down"});
    ASSERT_TRUE(wait_mark(33)) << "Vsoln shows no check after Down";
    // Still there after FLTK's own key-release timeout would have cleared it.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_TRUE(mark_is_black(33));
    EXPECT_FALSE(mark_is_black(18));
    shot("file-type-vsoln");
    key({"Return"});
    ASSERT_FALSE(wait_window("^Open Data File$").empty());
    type(kVsoln);
    key({"Return"});
    EXPECT_FALSE(wait_window("^Select Node$").empty()) << "the file was not opened as Vsoln";
}

TEST_P(Scaled, ColourChooserByKeyboard) {
    launch();
    about_ok();
    std::string sel = open_vsoln();
    ASSERT_FALSE(sel.empty());
    pick_line(sel, kBusListX, kBusListY, 2);
    click_at(sel, 236 + 37, 178 + 14);  // Color ...
    ASSERT_FALSE(wait_window("^Color$").empty());
    // Escape leaves the colour as it was.
    key({"End", "Escape"});
    ASSERT_TRUE(wait_gone("^Color$"));
    click_at(sel, 236 + 37, 178 + 14);
    ASSERT_FALSE(wait_window("^Color$").empty());
    // Home is black, two to the right and a row down the basic green; Tab goes on to the custom
    // colours and to OK without choosing, and Enter takes the colour.
    key({"Home", "Right", "Right", "Down", "Tab", "Tab", "Return"});
    ASSERT_TRUE(wait_gone("^Color$"));
    key({"Return"});
    auto chart = expected({"--plot", "3:i=#00ff00"}, "bus3i-green");
    ASSERT_TRUE(chart);
    expect_chart(*chart, "bus3i-green");
}

// The list has the keyboard as the dialog opens: typing or an arrow picks a line at once.
TEST_P(Scaled, FirstDownInAListWithNothingSelectedSelectsTheFirstLine) {
    launch();
    about_ok();
    std::string sel = open_vsoln();
    ASSERT_FALSE(sel.empty());
    key({"Down", "Return"});
    auto chart = expected({"--plot", "1:v"}, "bus1");
    ASSERT_TRUE(chart);
    expect_chart(*chart, "bus1");
}

TEST_P(Scaled, FileChooserSaysInOurOwnBoxThatAFileIsMissing) {
    launch();
    about_ok();
    key({"alt+f", "o"});
    std::string ft = wait_window("^FILE TYPE$");
    ASSERT_FALSE(ft.empty());
    click_at(ft, 50 + 10, 66 + 10);
    key({"Return"});
    ASSERT_FALSE(wait_window("^Open Data File$").empty());
    type(files_ + "/no-such-study.csv");
    key({"Return"});
    // The message box has the chooser's caption: two windows of that name.
    auto count = [&] {
        std::string out = run({"xdotool", "search", "--onlyvisible", "--name", "^Open Data File$"});
        return std::count(out.begin(), out.end(), '\n');
    };
    auto until = Clock::now() + kDeadline;
    while (Clock::now() < until && count() < 2) std::this_thread::sleep_for(kPoll);
    EXPECT_EQ(count(), 2) << "no captioned message box over the chooser";
    key({"Return"});
    until = Clock::now() + kDeadline;
    while (Clock::now() < until && count() != 1) std::this_thread::sleep_for(kPoll);
    EXPECT_EQ(count(), 1) << "the chooser should stay open for another name";
}

// The texts FLTK shows: UTF-8 as written where the program's bytes are UTF-8 beyond ASCII, else
// each byte as Windows-1252 (the program's degree sign); control characters as blanks, C1 ones
// included; '@' in a label as itself.
TEST(FltkText, LabelsShowUtf8AsWrittenAndOtherBytesAsWindows1252) {
    struct Case {
        std::string bytes, shown;
    } cases[] = {
        {"   5 Gie\xC3\x9F" "en \xCE\xA9", "   5 Gie\xC3\x9F" "en \xCE\xA9"},
        {"Caf\xE9 180\xB0", "Caf\xC3\xA9 180\xC2\xB0"},
        {"Caf\xC3\xA9 \xB0", "Caf\xC3\x83\xC2\xA9 \xC2\xB0"},
        {"a\x01" "b\x7F" "c\tz", "a b c\tz"},
        {"\xC2\x85x \xC3\xA9", " x \xC3\xA9"},
    };
    for (const Case& c : cases) EXPECT_EQ(plat::fltk::utf8(c.bytes), c.shown) << c.bytes;
    EXPECT_EQ(plat::fltk::utf8("one\r\ntwo", true), "one\ntwo");
    EXPECT_EQ(plat::fltk::label_text("R&D @ \xC3\xA9"), "R&D @@ \xC3\xA9");
}

INSTANTIATE_TEST_SUITE_P(Dpi, Scaled, ::testing::Values(96, 192),
                         [](const ::testing::TestParamInfo<int>& p) {
                             return "dpi" + std::to_string(p.param);
                         });

}  // namespace
