// OpenDSS monitor exports made into one solution file the program opens: each export one bus
// (VSOLN, voltages and injected currents in percent), one branch (ISOLN, currents in amperes) or
// one bus pair of a frequency scan (ZSOLN, |Z| = |V| over the scan source's current), for one of
// its conductors or for each.
#ifndef ZAVRIKON_STUDY_OPENDSS_IMPORT_H
#define ZAVRIKON_STUDY_OPENDSS_IMPORT_H

#include <string>
#include <vector>

#include "formats.h"
#include "kinds.h"
#include "message.h"
#include "solution_writer.h"

namespace study {

// The title line's longest: an ISOLN header line is read with kIHeaderLimit characters, its line
// end included.
inline constexpr size_t kTitleMax = kIHeaderLimit - 1;
// Bus numbers are 16-bit.
inline constexpr int kMaxItems = 32767;
// A magnitude below this share of the monitor's largest of its kind (voltage or current, over
// every conductor and order of the block) is rounding, and reads as zero.
inline constexpr double kRelativeZero = 1e-9;

// How the scan source's conductors stand to its first, as OpenDSS's Isource scantype sets them:
// positive sequence (its default) holds conductors 2 and 3 at -120 and +120 degrees at every
// order, zero sequence holds them all at 0, none turns them with the order.
enum class ScanSequence { Positive, Zero, None };

struct ImportOptions {
    SolutionKind kind = DATA_VSOLN;
    bool hasTitle = false;
    std::string title;                   // default: "Imported from N OpenDSS monitor exports"
    long phase = 1;                      // the conductor of every monitor, or kAllConductors
    long block = 0;                      // the solve, from 1; 0: the last of each export
    double baseVolts = 0, baseAmps = 0;  // VSOLN: percent of these; 0: of each bus's fundamental
    double amps = 1, sourceAngle = 0;    // ZSOLN: the scan source's current and its angle at order 1
    ScanSequence sequence = ScanSequence::Positive;  // ZSOLN: the scan source's
    bool keepOrder1 = false;             // ZSOLN: keep the power flow's row at order 1
};

// One export and the names it gives its item: the bus's (VSOLN, ZSOLN), or the from and to bus's
// of a branch (ISOLN).
struct ImportInput {
    std::string arg;  // as given on the command line
    std::string path;
    std::string name;
    std::string toName;
};

// The solution file made, as it is written: its header lines, then its records.
struct ImportResult {
    std::string header;
    SolutionKind kind = DATA_VSOLN;
    std::vector<float> orders;
    std::vector<SolutionItem> items;
    std::vector<Message> notes;   // what the user should know of it
    std::vector<Message> errors;  // why it was refused: every input that shows a fault
};

// The solution file of the exports; false with the reasons in result->errors.
bool import_solution(const ImportOptions& options, const std::vector<ImportInput>& inputs, ImportResult* result);
// The file's bytes handed to `sink` in large blocks; false as soon as the sink fails.
bool write_solution(const ImportResult& result, const BlockSink& sink);
// The whole file as one text.
std::string solution_text(const ImportResult& result);

// Whether a name can stand in a record: not empty, and no quote to end it early nor a control
// character to break its line.
bool name_is_writable(const std::string& name);
// The monitor's name from an export's file name: IEEE_519_Mon_mpcc_1.csv is "mpcc"; a name without
// "_Mon_" gives its stem; a quote or control character becomes '_'.
std::string monitor_name(const std::string& path);

// A name as the records can hold it: the stem cut to 13 bytes less the suffix's (never inside a
// UTF-8 character), then the suffix.
struct NameParts {
    std::string stem, suffix;
};
// Each name fitted to the records; two different names cut to the same text are told apart by
// "~1", "~2" ... before their suffixes, and a name that fits whole keeps it. A note for each name
// cut.
std::vector<std::string> fit_names(const std::vector<NameParts>& names, std::vector<Message>* notes);

}  // namespace study

#endif
