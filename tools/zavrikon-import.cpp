// zavrikon-import: turns OpenDSS harmonic-mode monitor exports (CSV) into VSOLN, ISOLN or ZSOLN
// files. The study core reads the exports and writes the solution; this is the command line, the
// output file and the exit status.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "faults.h"
#include "kinds.h"
#include "opendss_export.h"
#include "opendss_import.h"
#include "outfile.h"
#include "text.h"

namespace {

// Turns the command line into a set of import options and a list of inputs, hands both to the
// study core, and writes the solution it returns. The kind is settled first, because the form of
// an input and the options accepted both depend on it; the arguments are then read from left to
// right into one Arguments value. A wrong argument ends the process on the spot with status 2, so
// the handlers pass no error back to their callers. Notes and refusals from the import go to
// standard error, and the output is opened after the import has succeeded, so a refused input
// leaves OUT untouched.
const char kUsage[] =
    "usage: zavrikon-import vsoln -o OUT [--title TEXT] [--phase N|all] [--block N] [--base-volts V]\n"
    "                              [--base-amps A] [NAME=]MONITOR.csv ...\n"
    "       zavrikon-import isoln -o OUT [--title TEXT] [--phase N|all] [--block N]\n"
    "                              FROM:TO=MONITOR.csv ...\n"
    "       zavrikon-import zsoln -o OUT [--title TEXT] [--phase N|all] [--block N] [--amps A]\n"
    "                              [--source-angle DEG] [--sequence positive|zero|none] [--keep-order-1]\n"
    "                              [NAME=]MONITOR.csv ...\n"
    "\n"
    "Turns OpenDSS harmonic-mode monitor exports (mode 0, 'Export monitors NAME') into a solution file\n"
    "that Zavrikon opens: vsoln bus voltages and injected currents, isoln branch currents, zsoln the\n"
    "impedances of a frequency scan driven by a current source. Each export is one bus, branch or pair\n"
    "(one for each conductor with --phase all). The kind may also be given as --kind KIND; zbus is\n"
    "zsoln, and case does not matter.\n"
    "\n"
    "-o, --output OUT      the solution file to write (written beside OUT, renamed once whole;\n"
    "                      - for standard output)\n"
    "--title TEXT          its first line, drawn on the chart (default: Imported from N OpenDSS\n"
    "                      monitor exports); cut to 130 characters\n"
    "--phase N|all         the conductor of every monitor to take (default 1); all: each conductor\n"
    "                      its own bus, branch or pair, named NAME.1, NAME.2 ...\n"
    "--block N             the solve to take, counted from 1, when an export holds several\n"
    "                      (a harmonicT study); default the last one of each export\n"
    "--base-volts V        vsoln: voltages in percent of V volts (default: of each bus's fundamental)\n"
    "--base-amps A         vsoln: currents in percent of A amperes (default: of each bus's fundamental)\n"
    "--amps A              zsoln: the scan source's current in amperes (default 1); |Z| = |V| / A\n"
    "--source-angle DEG    zsoln: the scan source's angle, which OpenDSS turns by h at order h; Z angle =\n"
    "                      VAngle - h x DEG - the conductor's own angle, within -180 to 180\n"
    "--sequence SEQ        zsoln: the scan source's scantype: positive (OpenDSS's default) holds\n"
    "                      conductors 2 and 3 at -120 and +120 degrees, zero holds all at 0, none\n"
    "                      turns them by h x -120 and h x +120\n"
    "--keep-order-1        zsoln: keep the row at order 1, which OpenDSS samples on the power flow\n"
    "                      and not on the scan (left out by default, with a note)\n"
    "-h, --help            this text\n"
    "--version             the version\n"
    "\n"
    "vsoln  NAME=MONITOR.csv: bus 1, 2, ... in the order given, named NAME or else by the monitor\n"
    "       (the part of the file name between _Mon_ and _<digits>, else its stem); names are cut\n"
    "       to 13 bytes, with a note, and two names cut alike end ~1, ~2. Voltage and current read\n"
    "       100 at the fundamental, so THD is unchanged.\n"
    "isoln  FROM:TO=MONITOR.csv: the branch from bus FROM to bus TO (numbered in order of first\n"
    "       appearance, names compared without regard to case), circuit 1, or the next free circuit\n"
    "       for a pair given again; currents in amperes as exported.\n"
    "zsoln  the k-th monitor is the pair (1, k): give the monitor at the injected bus first, so that\n"
    "       1,1 is the driving-point impedance and 1,k the transfer impedance to the k-th monitor.\n"
    "       A vsoln or zsoln argument whose part before '=' holds a '/' is a file name whole (write\n"
    "       ./a=b.csv for a file named a=b.csv).\n"
    "Each solve of an export begins at order 1 (the power flow) and holds the orders in the order\n"
    "OpenDSS solved them; they are written in rising order. A magnitude below 1e-9 of the monitor's\n"
    "largest of its kind is rounding and reads as zero.\n"
    "exit   0: written. 1: an input refused (\"FILE:LINE: reason\" on standard error for each\n"
    "       file that shows one) or OUT could not be written; nothing is written then. 2: a wrong\n"
    "       argument, with a one-line reason, or no argument at all, with this text.\n";

// Ends the process with status 2. Being noreturn, it lets callers such as kindNamed and parseKind
// use it as their last resort without a return value after it.
[[noreturn]] void usage(const std::string& reason) {
    std::fprintf(stderr, "zavrikon-import: %s\n", reason.c_str());
    std::exit(2);
}

// The shape depends on whether the message has a place and a kind. Without a place the program's
// name leads. With a place and an empty kind the line starts with the place itself, which gives
// the "FILE:LINE: reason" form the usage text promises for refused inputs; a note keeps the
// program's name in front.
void say(const study::Message& m, const char* kind) {
    if (m.where.empty())
        std::fprintf(stderr, "zavrikon-import: %s%s\n", kind, m.what.c_str());
    else if (*kind)
        std::fprintf(stderr, "zavrikon-import: %s%s: %s\n", kind, m.where.c_str(), m.what.c_str());
    else
        std::fprintf(stderr, "%s: %s\n", m.where.c_str(), m.what.c_str());
}

// Reads a whole decimal number within lo to hi, both included. On failure *out keeps its old
// value, so a caller may pass the address of a live option.
bool parseCount(const std::string& s, long lo, long hi, long* out) {
    // strtol would turn an empty string into 0 with nothing left over, which would pass wherever
    // the range holds 0.
    if (s.empty()) return false;
    char* end = nullptr;
    errno = 0;
    long v = std::strtol(s.c_str(), &end, 10);
    // Text left after the digits refuses the number: "12x" stops at 'x'. errno catches a value too
    // large for a long, which strtol clamps rather than rejects; that is why it is cleared before
    // the call.
    if (*end || errno || v < lo || v > hi) return false;
    *out = v;
    return true;
}

struct Arguments {
    study::ImportOptions options;
    std::string out;
    // Set by takeOutput and checked once parsing is over, since -o may stand before, between or
    // after the inputs.
    bool hasOut = false;
    std::vector<study::ImportInput> inputs;
};

// An export on the command line: [NAME=]MONITOR.csv, or FROM:TO=MONITOR.csv for a branch.
study::ImportInput parseInput(const std::string& a, SolutionKind kind) {
    study::ImportInput in;
    in.arg = a;
    size_t eq = a.find('=');
    // A '/' before the first '=' makes the argument a plain file name: "N1=m.csv" is named N1,
    // while "./a=b.csv" is a path whole.
    bool named = eq != std::string::npos && a.substr(0, eq).find('/') == std::string::npos;
    if (kind == DATA_ISOLN) {  // the names are never left out, so the first '=' ends them
        size_t colon = a.find(':');
        // A missing colon is npos, the largest size_t, so the one comparison refuses both no colon
        // and a colon that first appears in the file name.
        if (eq == std::string::npos || colon > eq) usage("an isoln input is FROM:TO=MONITOR.csv: " + a);
        in.name = a.substr(0, colon);
        // For "A:B=x.csv" the colon is at 1 and the '=' at 3, so this takes 3 - 1 - 1 = 1
        // character from position 2: "B". The first colon divides the names, so a further one
        // before the '=' stays in the second name.
        in.toName = a.substr(colon + 1, eq - colon - 1);
        in.path = a.substr(eq + 1);
        if (!study::name_is_writable(in.name) || !study::name_is_writable(in.toName))
            usage("bus names must be non-empty, without quotes or control characters: " + a);
        if (study::equals_no_case(in.name, in.toName)) usage("a branch joins two buses: " + a);
    } else if (named) {
        in.name = a.substr(0, eq);
        in.path = a.substr(eq + 1);
        if (!study::name_is_writable(in.name))
            usage("a NAME must be non-empty, without quotes or control characters: " + a);
    } else {
        in.path = a;
        in.name = study::monitor_name(a);
    }
    // Catches "NAME=" and "FROM:TO=" with nothing after them, and an empty argument, which
    // parseArgs also sends here.
    if (in.path.empty()) usage("no file in " + a);
    return in;
}

// Declared ahead because parseKind calls showHelp and showVersion before Option is defined, and
// both must have the handler signature of kOptions.
struct Option;

// Ignores its parameters, so parseKind may pass null pointers. They exist to let the same function
// stand in kOptions, which serves a help option given after the kind.
[[noreturn]] void showHelp(Option*, Arguments*) {
    std::fputs(kUsage, stdout);
    std::exit(0);
}

[[noreturn]] void showVersion(Option*, Arguments*) {
    std::printf("zavrikon-import %s\n", ZV_VERSION);
    std::exit(0);
}

// For a command line with no argument at all: the text goes to standard error with status 2,
// unlike --help, which prints it on standard output with status 0.
[[noreturn]] void showUsage() {
    std::fputs(kUsage, stderr);
    std::exit(2);
}

SolutionKind kindNamed(const std::string& word) {
    SolutionKind k;
    if (!study::parse_kind(word.c_str(), &k)) usage("unknown kind: " + word + " (vsoln, isoln or zsoln)");
    return k;
}

// The kind: the first argument, or the value of --kind anywhere before "--" (the inputs' form
// depends on it, so it is known before they are read). *first is where the rest begins.
SolutionKind parseKind(int argc, char** argv, int* first) {
    if (argc < 2) showUsage();
    std::string lead = argv[1];
    // Help and version are looked for before the kind, so they work as the first argument without
    // one.
    if (lead == "-h" || lead == "--help") showHelp(nullptr, nullptr);
    if (lead == "--version") showVersion(nullptr, nullptr);
    *first = 1;
    // A first word without a dash is taken as the kind and nothing else: a file name placed there
    // is refused as an unknown kind.
    if (!lead.empty() && lead[0] != '-') {
        *first = 2;
        return kindNamed(lead);
    }
    // This search leaves *first at 1 and consumes nothing. parseArgs therefore meets --kind again,
    // and takeKind takes its value there, so that the value is not mistaken for an input.
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--") break;
        if (a.compare(0, 7, "--kind=") == 0) return kindNamed(a.substr(7));
        if (a == "--kind" && i + 1 < argc) return kindNamed(argv[i + 1]);
    }
    usage("a kind (vsoln, isoln or zsoln) is needed first, or --kind KIND (see --help)");
}

// One option and its value (given after it, or after '=' in --name=value).
struct Option {
    std::string name, value;
    // Tells "--name=" with an empty value from an option with no value attached; the value alone
    // could not.
    bool inlineValue = false;
    int argc;
    char** argv;
    // Points at the loop index of parseArgs, so that taking a value also moves the loop past it.
    int* i;

    // Returns the attached value, or steps to the next argument and returns that, even if it
    // starts with a dash: "--source-angle -30" works. Call it once per option, since a second call
    // would swallow another argument.
    std::string need(const char* what) {
        if (inlineValue) return value;
        if (*i + 1 >= argc) usage(name + " needs " + what);
        return argv[++*i];
    }
    double real(const char* what, bool positive) {
        std::string v = need(what);
        double d = 0;
        // Written as !(d > 0) rather than d <= 0, so that a NaN would fail the test too.
        if (!study::parse_real(study::trim(v), &d) || (positive && !(d > 0))) usage(name + ": not " + what + ": " + v);
        return d;
    }
    void only(SolutionKind kind, SolutionKind wanted) const {
        if (kind != wanted) usage(name + " is for " + study::kind_name(wanted) + " only");
    }
};

void takeOutput(Option* opt, Arguments* args) {
    args->out = opt->need("a file");
    // need() accepts an attached value that is empty, so "--output=" has to be refused here.
    if (args->out.empty()) usage(opt->name + " needs a file");
    args->hasOut = true;
}

void takeTitle(Option* opt, Arguments* args) {
    study::ImportOptions& o = args->options;
    o.title = opt->need("a text");
    // The bytes are read as unsigned: with a signed char, those of UTF-8 letters would be negative
    // and count as control characters.
    for (unsigned char c : o.title)
        if (c < 0x20 && c != '\t') usage("--title: one line, without control characters");
    o.hasTitle = true;
}

void takePhase(Option* opt, Arguments* args) {
    std::string v = opt->need("a conductor");
    if (study::equals_no_case(v, "all")) args->options.phase = study::kAllConductors;
    else if (!parseCount(v, 1, 999, &args->options.phase)) usage("--phase: not a conductor (1 to 999, or all): " + v);
}

// --kind once more: the kind parseKind read already.
void takeKind(Option* opt, Arguments* args) {
    if (kindNamed(opt->need("a kind")) != args->options.kind) usage("two kinds given: " + opt->value);
}

void takeSequence(Option* opt, Arguments* args) {
    // The kind is checked before the value is read, so an option of another kind is reported as
    // such and not as a bad value.
    opt->only(args->options.kind, DATA_ZSOLN);
    std::string v = opt->need("a sequence");
    study::ScanSequence& s = args->options.sequence;
    if (study::equals_no_case(v, "positive") || study::equals_no_case(v, "pos")) s = study::ScanSequence::Positive;
    else if (study::equals_no_case(v, "zero")) s = study::ScanSequence::Zero;
    else if (study::equals_no_case(v, "none")) s = study::ScanSequence::None;
    else usage("--sequence: positive, zero or none, as the scan source's scantype: " + v);
}

void takeKeepOrder1(Option* opt, Arguments* args) {
    opt->only(args->options.kind, DATA_ZSOLN);
    // Without this check "--keep-order-1=no" would switch the option on.
    if (opt->inlineValue) usage(opt->name + " takes no value");
    args->options.keepOrder1 = true;
}

void takeBlock(Option* opt, Arguments* args) {
    std::string v = opt->need("a block");
    if (!parseCount(v, 1, 1000000000, &args->options.block)) usage("--block: not a block (1, 2, ...): " + v);
}

// The options that take a real, each for one kind only.
const struct {
    const char* name;
    SolutionKind kind;
    // Points to the member of ImportOptions that receives the number, so a further real option
    // needs a row here and no handler.
    double study::ImportOptions::*value;
    const char* what;
    bool positive;
} kRealOptions[] = {
    {"--base-volts", DATA_VSOLN, &study::ImportOptions::baseVolts, "a voltage above 0", true},
    {"--base-amps", DATA_VSOLN, &study::ImportOptions::baseAmps, "a current above 0", true},
    {"--amps", DATA_ZSOLN, &study::ImportOptions::amps, "a current above 0", true},
    {"--source-angle", DATA_ZSOLN, &study::ImportOptions::sourceAngle, "an angle", false},
};

// Options with a handler of their own. Two spellings of one option are two rows with the same
// function, and a handler that needs a value fetches it itself through need().
const struct {
    const char* name;
    void (*take)(Option*, Arguments*);
} kOptions[] = {
    {"-h", showHelp},         {"--help", showHelp},           {"--version", showVersion},
    {"-o", takeOutput},       {"--output", takeOutput},       {"--title", takeTitle},
    {"--phase", takePhase},   {"--block", takeBlock},         {"--kind", takeKind},
    {"--sequence", takeSequence},                             {"--keep-order-1", takeKeepOrder1},
};

// An option, its value given after it or after '=' (--name=value).
void parseOption(const std::string& a, int argc, char** argv, int* i, Arguments* args) {
    Option opt{a, "", false, argc, argv, i};
    size_t eq = a.find('=');
    // Splits long options alone, at the first '=': "--title=a=b" has the value "a=b", while "-o=x"
    // stays whole and is refused as unknown.
    if (a.compare(0, 2, "--") == 0 && eq != std::string::npos) {
        opt.name = a.substr(0, eq);
        opt.value = a.substr(eq + 1);
        opt.inlineValue = true;
    }
    // Generic, because the two tables have different row types that share just the member `name`.
    auto named = [&](const auto& r) { return opt.name == r.name; };
    auto real = std::find_if(std::begin(kRealOptions), std::end(kRealOptions), named);
    if (real != std::end(kRealOptions)) {
        opt.only(args->options.kind, real->kind);
        args->options.*(real->value) = opt.real(real->what, real->positive);
        return;
    }
    auto rule = std::find_if(std::begin(kOptions), std::end(kOptions), named);
    if (rule == std::end(kOptions)) usage("unknown option: " + opt.name + " (see --help)");
    rule->take(&opt, args);
}

Arguments parseArgs(int argc, char** argv) {
    Arguments args;
    int first = 1;
    args.options.kind = parseKind(argc, argv, &first);
    bool optionsEnd = false;
    for (int i = first; i < argc; ++i) {
        std::string a = argv[i];
        // A lone "-" counts as an input, and after "--" so does an argument that starts with a
        // dash, such as "-x.csv".
        if (optionsEnd || a.empty() || a[0] != '-' || a == "-") {
            args.inputs.push_back(parseInput(a, args.options.kind));
        } else if (a == "--") {
            optionsEnd = true;
        } else {
            parseOption(a, argc, argv, &i, &args);
        }
    }
    if (!args.hasOut) usage("-o OUT is needed");
    if (args.inputs.empty()) usage("no monitor export given");
    if (args.inputs.size() > static_cast<size_t>(study::kMaxItems)) usage("too many monitor exports (at most 32767)");
    return args;
}

// Writes the solution to `path` through the output door, in large blocks (whole or not at all;
// "-" is standard output).
bool writeOut(const std::string& path, const study::ImportResult& result, std::string* err) {
    // Takes the error number as an argument because errno may change before the message is built.
    // It returns false so that callers can return its result directly.
    auto failed = [&](const char* what, int e) {
        *err = study::format("%s: %s: %s", path == "-" ? "standard output" : path.c_str(), what, std::strerror(e));
        return false;
    };
    plat::OutFile out;
    if (!plat::out_open(&out, path.c_str(), plat::kOutStandard)) return failed("cannot create", errno);
    auto block = [&out](const char* data, size_t size) { return plat::out_write(&out, data, size); };
    if (!study::write_solution(result, block)) {
        // Saved before the discard, whose own work could overwrite errno and hide the reason for
        // the failed write.
        int e = errno;
        plat::out_discard(&out);
        return failed("cannot write", e);
    }
    // The file counts as written once the commit succeeds; errno is read after a failed commit,
    // since || evaluates its right side second.
    return plat::out_commit(&out) || failed("cannot write", errno);
}

}  // namespace

int main(int argc, char** argv) {
    Arguments args = parseArgs(argc, argv);
#ifdef ZV_IO_FAULTS
    // The test build's hook: the nth write of the output fails as a full disk would.
    if (const char* nth = std::getenv("ZV_IMPORT_FAIL_WRITE")) plat::io_fail_write(std::atoi(nth), ENOSPC);
#endif
    study::ImportResult result;
    bool imported = study::import_solution(args.options, args.inputs, &result);
    // Notes are printed whether or not the import succeeded, and ahead of the errors.
    for (const study::Message& note : result.notes) say(note, "note: ");
    if (!imported) {
        for (const study::Message& err : result.errors) say(err, "");
        return 1;
    }
    std::string why;
    if (!writeOut(args.out, result, &why)) {
        std::fprintf(stderr, "%s\n", why.c_str());
        return 1;
    }
    return 0;
}
