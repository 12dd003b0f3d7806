// The chart session: one run of the program's message loop over the script backend, the charts'
// commands posted one per turn of the loop as the renderer posts its actions.
#include "chart_session.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <system_error>

#include "ZAVRIK.h"
#include "ZVGLOBAL.h"
#include "ZVRESID.h"
#include "picture.h"
#include "render_export.h"
#include "script.h"
#include "start.h"

namespace charts {
namespace {

namespace fs = std::filesystem;

struct Session {
    const SessionSetup* setup = nullptr;
    std::vector<std::function<bool(HWND)>> steps;  // true: a command was posted
    size_t next = 0;
    std::vector<DrawnChart>* out = nullptr;
    size_t chart = 0;       // the chart the running step belongs to
    bool quitting = false;
    std::string workDir;
};

Session* gSession = nullptr;

void failChart(const std::string& why) {
    DrawnChart& d = (*gSession->out)[gSession->chart];
    if (d.why.empty()) d.why = why;
}

// The lines of the selection dialog's list that the key names, once the dialog has filled it.
std::vector<std::string> keyLines(const std::string& key) {
    std::vector<std::string> lines;
    if (data_type == DATA_VSOLN) {
        for (const PlotRecStructure* r = AddPlotList; r; r = r->next)
            if (render::bus_key(r) == key) lines.push_back(render::bus_line(r));
    } else {
        for (const I_RecStructure* r = isl_buslist; r; r = r->next)
            if (render::pair_key(r) == key) lines.push_back(render::branch_line(r));
    }
    return lines;
}

void answerSelect(const std::string& key) {
    auto lines = std::make_shared<std::vector<std::string>>();
    bool busDialog = gSession->setup->kind == DATA_VSOLN;
    auto& d = script::dialog(busDialog ? "DIALOG_SELBUS" : "DIALOG_i_SELBUS");
    d.inspect([lines, key](HWND) { *lines = keyLines(key); });
    d.select_if(
        busDialog ? IDD_BUSLIST : IDD_BRANCHLIST,
        [lines](const std::string& line) { return std::find(lines->begin(), lines->end(), line) != lines->end(); },
        "line for the key " + key);
    d.press(IDD_OK);
    // A pair the program refuses (a zero impedance) brings its notice, answered with OK.
    if (!busDialog && gSession->setup->kind == DATA_ZSOLN)
        script::dialog("ZERO_FOUND").inspect([key](HWND) { failChart(key + ": the program refused the pair"); })
            .press(IDD_OK);
}

bool readFile(const std::string& path, std::string* bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// The steps of one chart: Open (answered with the kind, the file and the first key), an Add per
// further key, then the SVG of the chart metafile as it stands; or, for the same plots as the
// chart before, a Redraw in the other family (one reading of the file for an item's two charts).
void planChart(size_t index, const ChartRequest& c, bool redraw) {
    Session& s = *gSession;
    if (redraw) {
        // The same plots as the chart before, the other family: Plot/Spectrum toggled and Redraw,
        // which records the chart afresh from the plots on it, as Open and Add would.
        s.steps.push_back([index, c](HWND hWnd) {
            if (!(*gSession->out)[gSession->chart].why.empty()) (*gSession->out)[index].why = "the chart before failed";
            gSession->chart = index;
            bSpectrum = c.spectrum ? TRUE : FALSE;
            SpectrumLimits = c.spectrum ? gSession->setup->limits : study::LimitChoice();
            if (!(*gSession->out)[index].why.empty()) return false;
            PostMessage(hWnd, WM_COMMAND, IDM_REDRAW, 0);
            return true;
        });
    } else {
        s.steps.push_back([index, c](HWND hWnd) {
            gSession->chart = index;
            bSpectrum = c.spectrum ? TRUE : FALSE;
            SpectrumLimits = c.spectrum ? gSession->setup->limits : study::LimitChoice();
            SolutionKind kind = gSession->setup->kind;
            script::dialog("DIALOG_SELFILE").check(IDD_ISOLN + (kind - DATA_ISOLN)).press(IDD_OK);
            script::open_file(gSession->setup->path);
            answerSelect(c.keys.front());
            PostMessage(hWnd, WM_COMMAND, IDM_OPEN, 0);
            return true;
        });
    }
    for (size_t k = redraw ? c.keys.size() : 1; k < c.keys.size(); ++k)
        s.steps.push_back([key = c.keys[k]](HWND hWnd) {
            if (!(*gSession->out)[gSession->chart].why.empty()) return false;  // the chart failed already
            answerSelect(key);
            PostMessage(hWnd, WM_COMMAND, IDM_ADD, 0);
            return true;
        });
    s.steps.push_back([index](HWND) {
        DrawnChart& d = (*gSession->out)[index];
        std::string chart, why;
        if (!d.why.empty()) return false;
        if (!readFile(gSession->workDir + "/zavrik.met", &chart)) d.why = "the chart metafile cannot be read";
        else if (!plat::chart_svg(gSession->workDir + "/zavrik.met", 1, &d.svg, &why)) d.why = why;
        else d.drawn = true;
        return false;
    });
}

// One step per turn of the loop. An answer the program never asked for means the command was
// refused (its message said why) and the chart is passed over.
bool nextStep() {
    Session& s = *gSession;
    HWND hWnd = script::main_window();
    for (;;) {
        size_t unused = script::pending();
        if (unused > 0 && s.next > 0) {
            // A refused pair's notice is the one answer a chart may leave unused.
            bool onlyNotice = unused == 1 && s.setup->kind == DATA_ZSOLN;
            if (!onlyNotice) failChart("the program did not ask for the plot");
        }
        script::drop_answers();
        if (s.quitting || s.next >= s.steps.size() || !hWnd) {
            if (s.quitting) return false;
            s.quitting = true;
            PostMessage(hWnd, WM_COMMAND, IDM_EXIT, 0);
            return true;
        }
        if (s.steps[s.next++](hWnd)) return true;
    }
}

// The current folder, to come back to.
class Cwd {
public:
    Cwd() : fd_(open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}
    ~Cwd() {
        if (fd_ >= 0) {
            if (fchdir(fd_) != 0) std::perror("zavrikon: cannot return to the current folder");
            close(fd_);
        }
    }
    bool ok() const { return fd_ >= 0; }

private:
    int fd_;
};

}  // namespace

std::string svg_element(const std::string& svg) {
    size_t at = svg.find("<svg");
    return at == std::string::npos ? svg : svg.substr(at);
}

bool draw_charts(const SessionSetup& setup, const std::vector<ChartRequest>& requests, std::vector<DrawnChart>* out,
                 std::string* why) {
    out->assign(requests.size(), DrawnChart{});
    if (requests.empty()) return true;
    if (!plat::text_init(why)) return false;
    Cwd back;
    if (!back.ok()) {
        *why = std::string("cannot hold the current folder: ") + std::strerror(errno);
        return false;
    }
    // The chart metafile lands in the folder the program starts in: a private one, as the
    // renderer's.
    std::string tmpl = (fs::temp_directory_path() / "zavrikon-charts-XXXXXX").string();
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data()) || chdir(buf.data()) != 0) {
        *why = std::string("cannot make a working folder: ") + std::strerror(errno);
        return false;
    }
    Session s;
    s.setup = &setup;
    s.out = out;
    s.workDir = buf.data();
    gSession = &s;
    for (size_t i = 0; i < requests.size(); ++i)
        if (!requests[i].keys.empty()) planChart(i, requests[i], i > 0 && requests[i].keys == requests[i - 1].keys);
        else (*out)[i].why = "no plot asked for";

    script::reset();
    script::install();
    script::default_reply(IDYES);
    script::on_message([](const script::Message& m) {
        if ((m.type & MB_TYPEMASK) == MB_YESNO) return;
        failChart(m.caption + ": " + m.text);
    });
    script::dialog("PROG_INFO").press(IDD_OK);
    script::on_idle(nextStep);
    bool ran = true;
    try {
        WINMAIN(plat::instance(), nullptr, nullptr, SW_SHOW);
    } catch (const script::ScriptError& e) {
        *why = std::string("the charts could not be drawn: ") + e.what();
        ran = false;
    }
    for (DrawnChart& d : *out)
        if (!d.drawn && d.why.empty()) d.why = ran ? "the chart was not drawn" : *why;
    script::reset();
    gSession = nullptr;
    std::error_code ec;
    fs::remove_all(s.workDir, ec);
    return ran;
}

}  // namespace charts
