// Starts the program headless for a test and drives it through its real window procedure.
#ifndef ZAVRIKON_HARNESS_H
#define ZAVRIKON_HARNESS_H

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "script.h"
#include "solution_writer.h"
#include "gdi/gdi.h"
#include "win16.h"

namespace harness {

// The charts' palette as the metafile records it (COLORREF, 0x00BBGGRR), and the system font's
// metrics the labels are laid out by. A chart test takes them with `using namespace harness::palette;`.
namespace palette {
constexpr COLORREF kBlue = 0x00FF0000;
constexpr COLORREF kRed = 0x000000FF;
constexpr COLORREF kBlack = 0x00000000;
constexpr COLORREF kMagenta = 0x00FF00FF;
constexpr COLORREF kGreen = 0x0000FF00;
constexpr COLORREF kWhite = 0x00FFFFFF;
constexpr int kFontHeight = 16;  // the system font's tmHeight
constexpr int kAveWidth = 7;     // and its tmAveCharWidth
}  // namespace palette

// Resets the shared state and the script, moves into a fresh private directory, registers the
// window class and creates the main window as WINMAIN does (the About box is not shown).
HWND start();
// Runs the shutdown (the window's destruction), releases every list and returns to the directory
// the test started in. Safe to call twice; start() calls it for a window left running.
void stop();

// The test's private directory, and a file written there (returns its absolute path).
const std::string& dir();
std::string writeFile(const std::string& name, const std::string& content);
std::string dataFile(const std::string& name);  // absolute path of tests/data/NAME

// A menu command, as the menu sends it: WM_COMMAND with the identifier and lParam 0.
void command(HWND hWnd, int id);

// File/Open of `path` as kind (1 Isoln, 2 Vsoln, 3 Zbus): answers the file-type dialog and the
// open dialog. The Add that follows picks `addKey` (see pick) when it is given and is cancelled
// when it is empty; with expectAdd false no Add dialog is answered (the open fails). Kind 0: the
// file-type dialog is left with Escape (no file is asked for).
void open(HWND hWnd, int kind, const std::string& path, const std::string& addKey = "",
          bool expectAdd = true);

// The template of the selection dialog for the open file's kind (kind 2: the bus dialog).
const char* selectTemplate(int kind);
int selectList(int kind);

// The selection-dialog answer that picks the line whose text, with runs of blanks and tabs made
// one blank and leading blanks dropped, starts with `key` ("12 v", "3 BUS A 7"), then OK;
// `colorRgb` >= 0 also presses "Color ..." and picks that colour first.
script::DialogAnswer& pick(const std::string& templateName, int listId, const std::string& key,
                           long colorRgb = -1);

// The bytes of a file (empty when it cannot be read).
std::vector<uint8_t> fileBytes(const std::string& path);
// The lines of `prims` drawn in `color`, whatever their pen style.
std::vector<wmf::Prim> linesIn(const std::vector<wmf::Prim>& prims, COLORREF color);
// The first text of `prims` that reads `text`, or null.
const wmf::Prim* findText(const std::vector<wmf::Prim>& prims, const std::string& text);
// The lines of list box `id` of an open dialog, in display order.
std::vector<std::string> listLines(HWND hDlg, int id);

// The chart as the metafile on disk holds it now.
std::vector<wmf::Prim> chart();
// The texts of the chart, in drawing order.
std::vector<std::string> chartTexts();

// A new private folder in the temporary directory, its name beginning with `prefix`; empty when
// none can be made.
std::string makeScratchDir(const std::string& prefix);

// ---- The programs run as a user runs them, through the shell.

// One word quoted for the shell.
std::string shellQuote(const std::string& s);
// A file's whole content (empty when it cannot be read).
std::string fileText(const std::string& path);

struct CommandResult {
    int exitCode = -1;  // -1 when the program did not exit by itself
    std::string out, err;
};
// Runs `argv`, each word quoted, in `cwd` (empty: the current directory) with standard input
// empty, and returns its exit code and what it wrote. `prefix` goes before the program (variables,
// a time limit).
CommandResult runCommand(const std::vector<std::string>& argv, const std::string& cwd = "",
                         const std::string& prefix = "");

// The rows of a CSV table (RFC 4180 quoting), each a map from the header's names to the cells.
typedef std::map<std::string, std::string> CsvRow;
std::vector<CsvRow> csvRows(const std::string& text);

// A solution file as zavrikon-import writes it: its header lines (the title, what the file holds,
// the units, the columns' names) and its fixed-width records, a group per order.
std::string importedSolution(SolutionKind kind, const std::string& title, const std::vector<float>& orders,
                             const std::vector<study::SolutionItem>& items);

}  // namespace harness

#endif
