// Starts the program headless for a test and drives it through its real window procedure.
#include "harness.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "ZAVRIK.h"
#include "ZVGLOBAL.h"
#include "ZVREADIZ.h"
#include "ZVREADV.h"
#include "ZVRESID.h"
#include "start.h"

namespace harness {
namespace {

// Runs the program inside the test process: start() gives it a scratch directory and a main
// window, queued script answers stand in for the user, and stop() takes it all down again. Answers
// must be queued before the menu command is sent, because the dialogs open while that SendMessage
// is still running. The chart is then read back from the metafile that szMetaFileName names. The
// window, both directories and the registration flag are shared, so one session runs at a time.
// The later helpers work apart from it, on shell commands and on CSV and solution text.
HWND gWindow = nullptr;
std::string gDir;
// Stays set after stop(), and keeps its earlier value if getcwd fails in a later start().
std::string gHome;
// A window class lasts as long as the process, so this survives stop() and keeps start() from
// registering twice; after a failure it stays false and the next start() tries again.
bool gRegistered = false;

// The HarmList of each record is released while the records can still be walked; the records
// themselves go last.
void releaseBranches(I_RecStructure*& list) {
    for (I_RecStructure* r = list; r; r = r->next) r->HarmList = i_DestroyHarmList(r->HarmList);
    list = destroy_isl_buslist(list);
}

// Called on the way in and on the way out, so a test neither inherits lists and limits nor leaves
// them behind. The two selections are cleared with the lists, so neither keeps an address from a
// list just released.
void resetGlobals() {
    data_type = 0;
    iDataFormat = 0;
    szDataFileName[0] = '\0';
    szDataFileDesc[0] = '\0';
    AddPlotList = DestroyPlotList(AddPlotList);
    DeletePlotList = DestroyPlotList(DeletePlotList);
    SelectedPlot = nullptr;
    releaseBranches(isl_buslist);
    releaseBranches(i_DeletePlotList);
    i_SelectedPlot = nullptr;
    iNumberOfPlotsAdded = 0;
    PlotColor = 0;
    CoordinateColor = 0;
    iNumberOfCycles = 2;
    fMaxRealY = 1.5f;
    y_magnification = 1.0f;
    fvmax = MAXSEARCH_START;
    fvmin = MINSEARCH_START;
    MaxHarm = 0.0f;
    bSpectrum = FALSE;
    SpectrumLimits = study::LimitChoice();
}

std::string squeeze(const std::string& s) {
    std::string out;
    bool blank = false;
    for (char c : s) {
        if (c == ' ' || c == '\t') {
            blank = true;
            continue;
        }
        // A blank is only remembered until another character follows, so leading and trailing ones
        // vanish: "  3 \tBUS A  7 " becomes "3 BUS A 7".
        if (blank && !out.empty()) out += ' ';
        blank = false;
        out += c;
    }
    return out;
}

}  // namespace

// Returns null when the scratch directory cannot be made or entered, or when InitInstance yields
// no window. The script is installed before the window is created, so it is already in place for
// whatever creation shows.
HWND start() {
    stop();
    script::reset();
    script::install();
    resetGlobals();
    char cwd[4096];
    if (getcwd(cwd, sizeof cwd)) gHome = cwd;
    gDir = makeScratchDir("zavrikon-test-");
    if (gDir.empty()) return nullptr;
    if (chdir(gDir.c_str()) != 0) return nullptr;
    hInst = plat::instance();
    if (!gRegistered) gRegistered = InitApplication(hInst) != 0;
    gWindow = InitInstance(hInst, SW_SHOW);
    return gWindow;
}

void stop() {
    // The window goes first, so its procedure still finds the lists and settings while it handles
    // the destruction.
    if (gWindow) {
        DestroyWindow(gWindow);
        gWindow = nullptr;
    }
    resetGlobals();
    // Clearing the pointer makes chart() return nothing after a stop and makes a second delete[]
    // harmless.
    delete[] szMetaFileName;
    szMetaFileName = nullptr;
    script::reset();
    // The process must step out before the scratch directory is removed, or it would be left in a
    // directory that no longer exists.
    if (!gHome.empty() && chdir(gHome.c_str()) != 0) { /* the test's own directory is gone */ }
    if (!gDir.empty()) {
        // With an error_code the removal reports failure without throwing, and gDir is cleared
        // either way.
        std::error_code ec;
        std::filesystem::remove_all(gDir, ec);
        gDir.clear();
    }
}

const std::string& dir() { return gDir; }

std::string writeFile(const std::string& name, const std::string& content) {
    std::string path = gDir + "/" + name;
    std::ofstream out(path, std::ios::binary);
    out << content;
    return path;
}

std::string dataFile(const std::string& name) { return std::string(ZV_TEST_DATA) + "/" + name; }

// SendMessage returns only after the window procedure has handled the command, including any modal
// dialog it opened.
void command(HWND hWnd, int id) { SendMessage(hWnd, WM_COMMAND, static_cast<WPARAM>(id), 0); }

// Kinds 1 and 3 share the branch dialog; selectList() must make the same split, since its list
// belongs to this template.
const char* selectTemplate(int kind) { return kind == 2 ? "DIALOG_SELBUS" : "DIALOG_i_SELBUS"; }
int selectList(int kind) { return kind == 2 ? IDD_BUSLIST : IDD_BRANCHLIST; }

void open(HWND hWnd, int kind, const std::string& path, const std::string& addKey, bool expectAdd) {
    auto& ft = script::dialog("DIALOG_SELFILE");
    if (kind < 1 || kind > 3) {
        ft.key(VK_ESCAPE);  // no kind: the dialog is left
        command(hWnd, IDM_OPEN);
        return;
    }
    // Relies on the three radio buttons having consecutive identifiers: kind 1 gives IDD_ISOLN,
    // kind 3 gives IDD_ISOLN + 2.
    ft.check(IDD_ISOLN - 1 + kind).press(IDD_OK);
    script::open_file(path);
    if (expectAdd && kind >= 1 && kind <= 3) {
        if (addKey.empty())
            script::dialog(selectTemplate(kind)).press(IDD_CANCEL);
        else
            pick(selectTemplate(kind), selectList(kind), addKey);
    }
    command(hWnd, IDM_OPEN);
}

script::DialogAnswer& pick(const std::string& templateName, int listId, const std::string& key,
                           long colorRgb) {
    auto& a = script::dialog(templateName);
    // The key is captured by value because the test runs later, when the dialog is open. rfind
    // from position 0 matches a prefix only, so "3 BUS A 7" also picks "3 BUS A 70", and the key
    // itself must hold single blanks.
    a.select_if(
        listId, [key](const std::string& line) { return squeeze(line).rfind(key, 0) == 0; },
        "a line starting with \"" + key + "\"");
    // Black is colour 0, so only a negative value can mean that no colour is to be picked.
    if (colorRgb >= 0) {
        a.press(IDD_COLOR);
        script::color(static_cast<COLORREF>(colorRgb));
    }
    a.press(IDD_OK);
    return a;
}

std::vector<uint8_t> fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

std::vector<wmf::Prim> linesIn(const std::vector<wmf::Prim>& prims, COLORREF color) {
    std::vector<wmf::Prim> out;
    for (const auto& p : prims)
        if (p.type == wmf::Prim::Line && p.color == color) out.push_back(p);
    return out;
}

const wmf::Prim* findText(const std::vector<wmf::Prim>& prims, const std::string& text) {
    // The result points into the caller's vector, so that vector must outlive it; the temporary
    // returned by chart() would not.
    for (const auto& p : prims)
        if (p.type == wmf::Prim::Text && p.text == text) return &p;
    return nullptr;
}

std::vector<std::string> listLines(HWND hDlg, int id) {
    std::vector<std::string> out;
    LRESULT n = SendDlgItemMessage(hDlg, id, LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < n; i++) {
        char buf[128] = "";
        // The length leaves out the terminator, so 127 characters still fit. A longer line comes
        // back as an empty string, which keeps the indexes in step with the list box.
        if (SendDlgItemMessage(hDlg, id, LB_GETTEXTLEN, i, 0) < static_cast<LRESULT>(sizeof(buf)))
            SendDlgItemMessage(hDlg, id, LB_GETTEXT, i, reinterpret_cast<LPARAM>(buf));
        out.push_back(buf);
    }
    return out;
}

std::vector<wmf::Prim> chart() {
    if (!szMetaFileName) return {};
    return wmf::primitives(szMetaFileName);
}

std::vector<std::string> chartTexts() {
    std::vector<std::string> out;
    for (const auto& p : chart())
        if (p.type == wmf::Prim::Text) out.push_back(p.text);
    return out;
}

std::string makeScratchDir(const std::string& prefix) {
    std::string tmpl = (std::filesystem::temp_directory_path() / (prefix + "XXXXXX")).string();
    // mkdtemp writes the final name over the X's, so it needs a writable, terminated copy.
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    return mkdtemp(buf.data()) ? std::string(buf.data()) : std::string();
}

std::string shellQuote(const std::string& s) {
    std::string q = "'";
    // A quote cannot stand inside single quotes, so it closes them, adds an escaped quote and
    // reopens them: it's becomes 'it'\''s'.
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

std::string fileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

CommandResult runCommand(const std::vector<std::string>& argv, const std::string& cwd,
                         const std::string& prefix) {
    // Outside `cwd`, so a program that lists or cleans its folder never meets them.
    static int serial = 0;
    // The process id separates test programs running side by side, the serial number separates
    // calls within one.
    std::string base = (std::filesystem::temp_directory_path() /
                        ("zavrikon-test-" + std::to_string(getpid()) + "-" + std::to_string(serial++)))
                           .string();
    // If the cd fails, && keeps the program from running; the shell's failure code comes back with
    // empty output.
    std::string cmd = cwd.empty() ? "" : "cd " + shellQuote(cwd) + " && ";
    // Left unquoted, so that the shell still reads NAME=value as a variable assignment.
    if (!prefix.empty()) cmd += prefix + " ";
    for (size_t i = 0; i < argv.size(); ++i) cmd += (i ? " " : "") + shellQuote(argv[i]);
    cmd += " </dev/null >" + shellQuote(base + ".out") + " 2>" + shellQuote(base + ".err");
    int status = std::system(cmd.c_str());
    CommandResult r;
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = fileText(base + ".out");
    r.err = fileText(base + ".err");
    std::remove((base + ".out").c_str());
    std::remove((base + ".err").c_str());
    return r;
}

std::vector<CsvRow> csvRows(const std::string& text) {
    std::vector<std::vector<std::string>> lines;
    std::vector<std::string> cells;
    std::string cell;
    bool quoted = false;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (quoted) {
            // A doubled quote inside a quoted cell stands for one: "a ""b"", c" reads as a "b", c,
            // its comma being plain text.
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                cell += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                cell += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',' || c == '\n') {
            cells.push_back(cell);
            cell.clear();
            // Only a newline closes a row, so the text must end with one for its last row to
            // count.
            if (c == '\n') {
                lines.push_back(cells);
                cells.clear();
            }
        } else {
            cell += c;
        }
    }
    std::vector<CsvRow> rows;
    for (size_t i = 1; i < lines.size(); ++i) {
        CsvRow row;
        // A short row simply lacks the keys of its missing columns, and cells beyond the header
        // are dropped.
        for (size_t k = 0; k < lines[0].size() && k < lines[i].size(); ++k) row[lines[0][k]] = lines[i][k];
        rows.push_back(row);
    }
    return rows;
}

std::string importedSolution(SolutionKind kind, const std::string& title, const std::vector<float>& orders,
                             const std::vector<study::SolutionItem>& items) {
    std::string head = title + "\n";
    switch (kind) {
        case DATA_VSOLN:
            head += "BUS VOLTAGE SOLUTION (VSOLN) FROM OPENDSS MONITOR EXPORTS, CONDUCTOR 1, LAST BLOCK OF EACH EXPORT\n"
                    "VOLTAGES IN PERCENT OF THE FUNDAMENTAL, CURRENTS IN PERCENT OF THE FUNDAMENTAL, ANGLES IN DEGREES\n";
            break;
        case DATA_ISOLN:
            head += "BRANCH CURRENT SOLUTION (ISOLN) FROM OPENDSS MONITOR EXPORTS, CONDUCTOR 1, LAST BLOCK OF EACH EXPORT\n"
                    "CURRENTS IN AMPERES RMS, ANGLES IN DEGREES\n";
            break;
        default:
            head += "IMPEDANCE FREQUENCY SCAN (ZSOLN) FROM OPENDSS MONITOR EXPORTS, CONDUCTOR 1, LAST BLOCK OF EACH EXPORT\n"
                    "SCAN SOURCE 1 A AT 0 DEGREES INTO BUS 1; PAIR 1,1 DRIVING POINT, 1,K TRANSFER\n"
                    "IMPEDANCES IN OHMS, ANGLES IN DEGREES\n";
    }
    return head + study::column_line(kind) + study::solution_records(kind, orders, items);
}

}  // namespace harness
