// OpenDSS monitor exports made into one solution file the program opens: each export one bus
// (VSOLN, voltages and injected currents in percent), one branch (ISOLN, currents in amperes) or
// one bus pair of a frequency scan (ZSOLN, |Z| = |V| over the scan source's current).
#ifndef ZAVRIKON_STUDY_OPENDSS_IMPORT_H
#define ZAVRIKON_STUDY_OPENDSS_IMPORT_H

#include <string>
#include <vector>

#include "formats.h"
#include "kinds.h"
#include "message.h"

namespace study {

// The title line's longest: an ISOLN header line is read with kIHeaderLimit characters, its line
// end included.
inline constexpr size_t kTitleMax = kIHeaderLimit - 1;
// Bus numbers are 16-bit.
inline constexpr int kMaxItems = 32767;

struct ImportOptions {
    SolutionKind kind = DATA_VSOLN;
    bool hasTitle = false;
    std::string title;                   // default: "Imported from N OpenDSS monitor exports"
    long phase = 1;                      // the conductor of every monitor
    long block = 0;                      // the solve, from 1; 0: the last of each export
    double baseVolts = 0, baseAmps = 0;  // VSOLN: percent of these; 0: of each bus's fundamental
    double amps = 1, sourceAngle = 0;    // ZSOLN: the scan source's current and angle
};

// One export and the names it gives its item: the bus's (VSOLN, ZSOLN), or the from and to bus's
// of a branch (ISOLN).
struct ImportInput {
    std::string arg;  // as given on the command line
    std::string path;
    std::string name;
    std::string toName;
};

struct ImportResult {
    std::string text;            // the whole solution file
    std::vector<Message> notes;  // what the user should know of it
};

// The solution file of the exports; false with the reason for the first input refused.
bool import_solution(const ImportOptions& options, const std::vector<ImportInput>& inputs, ImportResult* result,
                     Message* err);

// Whether a name can stand in a record: not empty, and no quote to end it early nor a control
// character to break its line.
bool name_is_writable(const std::string& name);
// The monitor's name from an export's file name: IEEE_519_Mon_mpcc_1.csv is "mpcc"; a name without
// "_Mon_" gives its stem; a quote or control character becomes '_'.
std::string monitor_name(const std::string& path);

}  // namespace study

#endif
