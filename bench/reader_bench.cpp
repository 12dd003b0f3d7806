// zavrikon-bench: the readers' throughput against the C library's and the raw read on both record
// layouts, the harmonic readers by a file's index, the selection dialogs' fills, a Redraw, a paint,
// the renderer's whole job beside nine page-cache reads of its file and a pandas script's job, and
// the Add command in the program at 100 MB and 1 GB, with the peak memory of each, in one run.
//
//   zavrikon-bench [--only readers|dialogs|job|add] DATADIR [RENDERER [PEER]]
//
// DATADIR holds the files zavrikon-gen writes (see the Makefile's BENCH_FILES): KIND_100.csv and
// KIND_100_padded.csv for the three kinds, vsoln_10.csv, vsoln_10_padded.csv, vsoln_40_padded.csv,
// vsoln_1000.csv and vsoln_1000_padded.csv (1 GB, more orders).
// PEER is the command line of the peer script (bench/peer.py under python3), given FILE PNG BUS...
// Every measurement runs in a child process of its own, so its peak memory is its own; each child
// reads its file once to warm the cache, then keeps the best of its repetitions.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "ZAVRIK.h"
#include "ZVDRAWI.h"
#include "ZVDRAWV.h"
#include "ZVFILE.h"
#include "ZVGLOBAL.h"
#include "ZVREADIZ.h"
#include "ZVREADV.h"
#include "ZVRESID.h"
#include "start.h"
#include "script.h"
#include "backend.h"
#include "gdi/gdi.h"
#include "io/io.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

// Clock is steady_clock, so a change of the system time during a run can't make this difference
// negative or skew it.
double seconds(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

// ---------------------------------------------------------------------------------------------
// Results of a run, hashed so the C library's twin of a reader can be checked against ours.

struct Hash {
    // A non-zero start means an empty list hashes to this value and not to 0, the value inChild
    // uses for a result that did not repeat. Two empty lists therefore count as the same.
    uint64_t h = 1469598103934665603ull;
    // Each byte is mixed in before the multiply, so the result depends on order: two lists hash
    // alike when they hold the same records in the same sequence, not merely the same set.
    void add(const void* p, size_t n) {
        const unsigned char* b = static_cast<const unsigned char*>(p);
        for (size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 1099511628211ull;
    }
    // Hashes the bytes of the value itself, so floats are compared bit for bit, with no tolerance.
    // Pass single numbers or characters here; a struct with padding would bring undefined bytes
    // into the hash.
    template <typename T>
    void put(T v) { add(&v, sizeof v); }
    // The terminating zero is hashed as well, which keeps neighbouring strings apart: "AB" then
    // "C" gives other bytes than "A" then "BC".
    void str(const char* s) { add(s, std::strlen(s) + 1); }
};

// The next pointers are left out because they differ from run to run. A reader that rounds a
// magnitude differently in its last bit changes the hash.
uint64_t hashHarm(HarmRecStructure* l) {
    Hash h;
    for (; l; l = l->next) {
        h.put(l->iOrder);
        h.put(l->fMag);
        h.put(l->fAngDeg);
    }
    return h.h;
}

// Covers the fields c_ReadVoltagePlotList fills in. A field set by one reader alone must stay out,
// or the two hashes would differ for equal lists.
uint64_t hashBus(PlotRecStructure* l) {
    Hash h;
    for (; l; l = l->next) {
        h.put(l->BusNo);
        h.put(l->PlotType);
        h.str(l->BusName);
    }
    return h.h;
}

// Circuit is not hashed: c_read_isl_list leaves it zero, since its pattern reads the fourth column
// into a float it does not store.
uint64_t hashBranch(I_RecStructure* l) {
    Hash h;
    for (; l; l = l->next) {
        h.put(l->from_BusNo);
        h.put(l->to_BusNo);
        h.str(l->from_BusName);
        h.str(l->to_BusName);
    }
    return h.h;
}

// ---------------------------------------------------------------------------------------------
// The baseline: each reader again over the C library's stream, with the same patterns and the
// same line reads, building the same lists.

HarmRecStructure* newHarm(float order, float mag, float ang, HarmRecStructure* next) {
    // calloc leaves the fields not set here at zero. The caller passes its current head as next,
    // so the list runs backwards through the file: orders 1, 2, 3 come out as 3, 2, 1.
    auto* r = static_cast<HarmRecStructure*>(std::calloc(1, sizeof(HarmRecStructure)));
    r->iOrder = order;
    r->fMag = mag;
    r->fAngDeg = ang;
    r->next = next;
    return r;
}

// Builds the list of what can be plotted from the records of order 1, one entry per voltage and
// one per non-zero current. It returns null when the file cannot be opened, and gives up the list
// when a record has fewer than six numbers.
PlotRecStructure* c_ReadVoltagePlotList(const char* path) {
    char szLine[254], szRest[80], szName[14];
    FILE* f = std::fopen(path, "r");
    if (!f) return nullptr;
    // A vsoln file has four lines before its data: the title, the kind of study, the case and the
    // column names. One line more or less here would make the first fscanf fail or lose a record.
    for (int i = 0; i < 4; ++i) std::fgets(szLine, sizeof szLine, f);
    PlotRecStructure* list = nullptr;
    while (!std::feof(f)) {
        float order = 0, vm = 0, va = 0, im = 0, ia = 0;
        int bus = 0;
        // The conversions skip leading blanks, so one pattern reads both the bare and the padded
        // layout. It stops after the sixth number, leaving the comma, the quoted name and the line
        // end for the fgets that follows.
        int n = std::fscanf(f, "%f,%d,%e,%f,%e,%f", &order, &bus, &vm, &va, &im, &ia);
        if (!std::fgets(szRest, sizeof szRest, f)) szRest[0] = '\0';
        // After the last record the stream has not yet seen its end, so feof lets the loop round
        // once more. That scan returns EOF and must end the loop before the test for short
        // records, which would discard the finished list.
        if (n == EOF) break;
        if (n < 6) return DestroyPlotList(list);
        // Later orders repeat the same buses, so they are skipped. The loop goes on and does not
        // break, which makes this a pass over the whole file.
        if (order != 1.0f) continue;
        GetQuotedPiece(szRest, 2, szName, sizeof szName);
        // The voltage goes in first and the current is put ahead of it; a current of zero gets no
        // entry. With buses 1 to 3 and no current at bus 3, the list reads 3v, 2i, 2v, 1i, 1v.
        for (char type : {'v', 'i'}) {
            if (type == 'i' && im == 0.0f) break;
            auto* r = static_cast<PlotRecStructure*>(std::calloc(1, sizeof(PlotRecStructure)));
            // The record keeps bus numbers in 16 bits. The generator stops at 32000 buses, so its
            // numbers survive the narrowing.
            r->BusNo = static_cast<int16_t>(bus);
            std::snprintf(r->BusName, sizeof r->BusName, "%s", szName);
            r->PlotType = type;
            r->next = list;
            list = r;
        }
    }
    std::fclose(f);
    return list;
}

// Collects one bus's spectrum, either voltage or current by type, over all orders in the file. A
// record with fewer than six numbers is passed over here, while c_ReadVoltagePlotList abandons its
// list.
HarmRecStructure* c_ReadHarmList(const char* path, int16_t key, char type) {
    char szLine[254], szRest[80];
    FILE* f = std::fopen(path, "r");
    if (!f) return nullptr;
    for (int i = 0; i < 4; ++i) std::fgets(szLine, sizeof szLine, f);
    HarmRecStructure* list = nullptr;
    while (!std::feof(f)) {
        float order = 0, vm = 0, va = 0, im = 0, ia = 0;
        int bus = 0;
        int n = std::fscanf(f, "%f,%d,%e,%f,%e,%f", &order, &bus, &vm, &va, &im, &ia);
        std::fgets(szRest, sizeof szRest, f);
        if (n == EOF) break;
        // The number read is narrowed to 16 bits before the comparison, as it is when the plot
        // list stores it, so a key taken from that list finds its own records.
        if (n < 6 || static_cast<int16_t>(bus) != key) continue;
        // The file's magnitudes are divided by 100 on the way into the record: 103.5 becomes
        // 1.035. The branch and impedance readers below store theirs unscaled.
        list = type == 'i' ? newHarm(order, static_cast<float>(im / 100.0), ia, list)
                           : newHarm(order, static_cast<float>(vm / 100.0), va, list);
    }
    std::fclose(f);
    return list;
}

// Lists the branches or bus pairs of the first order in the file and stops at the first record of
// another order, so its cost follows the size of one group and not the length of the file.
I_RecStructure* c_read_isl_list(const char* path, int kind) {
    char szLine[254], szRest[50];
    FILE* f = std::fopen(path, "r");
    if (!f) return nullptr;
    // An impedance file (kind 3) carries one more heading line than the others, the one that names
    // the ohms, so its records begin after five lines.
    for (int i = 0; i < (kind == 3 ? 5 : 4); ++i) std::fgets(szLine, sizeof szLine, f);
    I_RecStructure* list = nullptr;
    float first = 0.0f;
    for (;;) {
        float order = 0, v4 = 0, v5 = 0;
        int from = 0, to = 0;
        // Five numbers suit both kinds. In a branch record the fourth is the circuit and the fifth
        // the current, with the angle left in the rest of the line; in an impedance record they
        // are magnitude and angle.
        int n = std::fscanf(f, "%f,%d,%d,%g,%f", &order, &from, &to, &v4, &v5);
        if (!std::fgets(szRest, sizeof szRest, f)) szRest[0] = '\0';
        if (n == EOF) break;
        if (n < 5) {
            // A short record voids the whole list, not just that line.
            list = destroy_isl_buslist(list);
            break;
        }
        // Zero means that no record has been seen yet, so the first order must not itself be zero.
        // The generator starts at order 1.
        if (first == 0.0f) first = order;
        if (order != first) break;
        auto* r = static_cast<I_RecStructure*>(std::calloc(1, sizeof(I_RecStructure)));
        r->from_BusNo = static_cast<int16_t>(from);
        r->to_BusNo = static_cast<int16_t>(to);
        // Split at its quotes, a rest of the line such as ,"BUS 8","FDR 2" has the first name as
        // its second piece and the other name as its fourth.
        GetQuotedPiece(szRest, 2, r->from_BusName, sizeof r->from_BusName);
        GetQuotedPiece(szRest, 4, r->to_BusName, sizeof r->to_BusName);
        r->next = list;
        list = r;
    }
    std::fclose(f);
    return list;
}

// Collects the current spectrum of one branch over the whole file. From, to and circuit must all
// match, because two parallel branches between the same buses differ by circuit alone.
HarmRecStructure* c_i_ReadHarmList(const char* path, int16_t from, int16_t to, int16_t circuit) {
    char szLine[132], szRest[132];
    FILE* f = std::fopen(path, "r");
    if (!f) return nullptr;
    for (int i = 0; i < 4; ++i) std::fgets(szLine, sizeof szLine, f);
    HarmRecStructure* list = nullptr;
    while (!std::feof(f)) {
        float order = 0, im = 0, ia = 0;
        int a = 0, b = 0, c = 0;
        int n = std::fscanf(f, "%f,%d,%d,%d,%g,%f", &order, &a, &b, &c, &im, &ia);
        std::fgets(szRest, sizeof szRest, f);
        if (n == EOF) break;
        if (n < 6 || static_cast<int16_t>(a) != from || static_cast<int16_t>(b) != to ||
            static_cast<int16_t>(c) != circuit)
            continue;
        list = newHarm(order, im, ia, list);
    }
    std::fclose(f);
    return list;
}

// Collects the impedance spectrum of one bus pair over the whole file, past the five heading lines
// of that kind.
HarmRecStructure* c_z_ReadHarmList(const char* path, int16_t from, int16_t to) {
    char szLine[254], szRest[50];
    FILE* f = std::fopen(path, "r");
    if (!f) return nullptr;
    for (int i = 0; i < 5; ++i) std::fgets(szLine, sizeof szLine, f);
    HarmRecStructure* list = nullptr;
    while (!std::feof(f)) {
        float order = 0, zm = 0, za = 0;
        int a = 0, b = 0;
        int n = std::fscanf(f, "%f,%d,%d,%g,%f", &order, &a, &b, &zm, &za);
        std::fgets(szRest, sizeof szRest, f);
        if (n == EOF) break;
        if (n < 5 || static_cast<int16_t>(a) != from || static_cast<int16_t>(b) != to) continue;
        // The negated comparison also catches a magnitude that is not a number. It comes after the
        // key test, so a tiny impedance of another bus pair does not end the read.
        if (!(static_cast<double>(zm) > 1.0e-7)) return DestroyHarmList(list);
        list = newHarm(order, zm, za, list);
    }
    std::fclose(f);
    return list;
}

// Returns 1 when the first line after four headings yields six numbers in the voltage pattern,
// otherwise 0. Opening and closing the file are part of the work, as they are in the lambda timed
// against it.
int c_GetDataFormat(const char* path) {
    char szLine[254];
    FILE* f = std::fopen(path, "r");
    if (!f) return 0;
    for (int i = 0; i < 4; ++i) std::fgets(szLine, sizeof szLine, f);
    float a, c, d, e, g;
    int b;
    int n = std::fscanf(f, "%f,%d,%e,%f,%e,%f", &a, &b, &c, &d, &e, &g);
    std::fclose(f);
    return n == 6;
}

// ---------------------------------------------------------------------------------------------
// Running a measurement in a child.

struct Measure {
    // The child sends this struct through a pipe as raw bytes. Keep it to plain numbers: a string
    // or vector member would arrive as a pointer into a process that has ended.
    bool ok = false;
    double best = 0;         // seconds, best repetition
    uint64_t check = 0;      // hash of the result
    // Each repetition overwrites this, so it holds the last one's count, while best may come from
    // another.
    uint64_t bytesRead = 0;  // read(2) bytes of one repetition
    long maxRssKb = 0;
};

// On Linux, rchar counts the bytes that read calls return, page-cache hits included, so it shows
// how much a reader asked for even when the disk is idle. It gives 0 when the file cannot be
// opened or lacks the line.
uint64_t readChars() {
    FILE* f = std::fopen("/proc/self/io", "r");
    if (!f) return 0;
    char line[128];
    uint64_t v = 0;
    while (std::fgets(line, sizeof line, f))
        if (std::sscanf(line, "rchar: %" SCNu64, &v) == 1) break;
    std::fclose(f);
    return v;
}

// Runs `fn` once to warm up, then `reps` times, in a child process; the best time wins.
Measure inChild(int reps, const std::function<uint64_t()>& fn) {
    // Returned as it stands, with ok false, when the pipe or the fork fails, so the tables can
    // print a failed row and go on.
    Measure m;
    int fds[2];
    if (pipe(fds) != 0) return m;
    // Text still in the buffer would be copied into the child by fork, and could be printed twice
    // if the child ever flushed it.
    std::fflush(stdout);
    pid_t pid = fork();
    if (pid < 0) return m;
    if (pid == 0) {
        close(fds[0]);
        Measure r;
        // The untimed call supplies the hash that the repetitions are held to. It also leaves its
        // state behind, such as the index of the file, so a measurement that needs a full pass
        // must clear that state inside fn.
        r.check = fn();
        // Larger than any real time, so the first repetition replaces it. With reps at 0 it would
        // be reported as the result.
        double best = 1e30;
        for (int i = 0; i < reps; ++i) {
            // Both counts are taken outside the two clock readings, so the cost of reading /proc
            // is not charged to fn. The bytes of this first look do fall into the difference.
            uint64_t before = readChars();
            auto t0 = Clock::now();
            uint64_t c = fn();
            auto t1 = Clock::now();
            uint64_t after = readChars();
            best = std::min(best, seconds(t0, t1));
            r.bytesRead = after - before;
            if (c != r.check) r.check = 0;  // a reader that is not repeatable is a fault
        }
        r.best = best;
        r.ok = true;
        ssize_t w = write(fds[1], &r, sizeof r);
        // _exit ends the child without running exit handlers or flushing stdio buffers it shares
        // with the parent by copy. The status tells the parent whether the whole result was
        // written.
        _exit(w == static_cast<ssize_t>(sizeof r) ? 0 : 1);
    }
    // The parent must give up its own write end before reading. Otherwise a child that died
    // without writing would leave the read waiting for ever.
    close(fds[1]);
    Measure r;
    ssize_t got = read(fds[0], &r, sizeof r);
    close(fds[0]);
    int status = 0;
    struct rusage ru {};
    // wait4 reports the usage of this one child. getrusage for all children would give the largest
    // peak so far and carry one measurement's memory over into the next.
    wait4(pid, &status, 0, &ru);
    if (got == static_cast<ssize_t>(sizeof r) && WIFEXITED(status) && WEXITSTATUS(status) == 0) m = r;
    // Set after m = r, because the child's copy holds 0 here and would overwrite the figure. A
    // failed child still reports its peak.
    m.maxRssKb = ru.ru_maxrss;
    return m;
}

// A program run `reps` times, its standard output to `out` (or nowhere); its best wall time and its
// peak memory.
Measure runProgram(int reps, const std::vector<std::string>& args, const char* out = nullptr) {
    Measure m;
    m.best = 1e30;
    for (int i = 0; i < reps; ++i) {
        // The clock starts before the fork, so process creation, loading and exit are all part of
        // the time reported.
        auto t0 = Clock::now();
        pid_t pid = fork();
        if (pid < 0) return Measure{};
        if (pid == 0) {
            int null = open("/dev/null", O_WRONLY);
            int to = out ? open(out, O_WRONLY | O_CREAT | O_TRUNC, 0644) : null;
            if (null >= 0 && to >= 0) {
                // The program's stdout goes to the file asked for, or nowhere, and its stderr goes
                // nowhere, so its messages cannot break up the tables.
                dup2(to, 1);
                dup2(null, 2);
            }
            std::vector<char*> argv;
            for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            // execv does not search PATH, so args[0] has to be a path. main makes the renderer's
            // absolute before it changes directory.
            execv(argv[0], argv.data());
            // Reached only when execv fails. Without it the child would carry on as a second copy
            // of the benchmark; 127 makes the parent report the run as failed.
            _exit(127);
        }
        int status = 0;
        struct rusage ru {};
        wait4(pid, &status, 0, &ru);
        auto t1 = Clock::now();
        // One bad run voids the series, including the times already taken, so a best time stands
        // for runs that all succeeded.
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return Measure{};
        m.best = std::min(m.best, seconds(t0, t1));
        // Time keeps the smallest of the runs but memory the largest, so the peak shown may belong
        // to a different run from the time.
        m.maxRssKb = std::max(m.maxRssKb, ru.ru_maxrss);
    }
    m.ok = true;
    return m;
}

// Decimal megabytes, the unit the generator counts in. A missing file and an empty one both give
// 0, which main takes as a file it has to ask for or write.
double fileMB(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? static_cast<double>(st.st_size) / 1e6 : 0;
}

uint64_t rawRead(const char* path) {
    // Allocated at the first call and kept, so repetitions do not time the allocation.
    // aligned_alloc wants a size that is a multiple of the alignment, and 262144 is 4096 times 64.
    static char* buf = static_cast<char*>(std::aligned_alloc(64, 256 * 1024));
    int fd = open(path, O_RDONLY);
    if (fd < 0) return 0;
    uint64_t total = 0;
    ssize_t n;
    while ((n = read(fd, buf, 256 * 1024)) > 0) total += static_cast<uint64_t>(n);
    close(fd);
    return total;
}

// Counts lines through the program's own stream, with the same buffer size as cLines. A line of
// more than 255 characters counts more than once in cLines, so the two sizes have to stay equal
// for the counts to be compared.
uint64_t tfLines(const char* path) {
    TFILE* f = tf_open(path);
    if (!f) return 0;
    char line[256];
    uint64_t n = 0;
    while (tf_gets(line, sizeof line, f)) ++n;
    tf_close(f);
    return n;
}

uint64_t cLines(const char* path) {
    FILE* f = std::fopen(path, "r");
    if (!f) return 0;
    char line[256];
    uint64_t n = 0;
    while (std::fgets(line, sizeof line, f)) ++n;
    std::fclose(f);
    return n;
}

// The program's readers take no path: they find the file and its kind in these globals. Call this
// before the fork or inside the child. Here 1 stands for branch currents, 2 for bus voltages and 3
// for impedances.
void useFile(const std::string& path, int kind) {
    std::snprintf(szDataFileName, sizeof szDataFileName, "%s", path.c_str());
    data_type = static_cast<int16_t>(kind);
}

// ---------------------------------------------------------------------------------------------
// Output.

std::string mbps(double mb, const Measure& m) {
    char s[32];
    // A failed measurement may have a best time of 0, so this test also keeps the division below
    // from running on it. 100 MB in 0.05 s gives "2000".
    if (!m.ok) return "failed";
    std::snprintf(s, sizeof s, "%.0f", mb / m.best);
    return s;
}

// How many times faster `ours` is than `base`: the ratio of their throughputs.
std::string speedup(const Measure& ours, const Measure& base) {
    char s[32];
    if (!ours.ok || !base.ok) return "-";
    // Both runs read the same file, so its size cancels out and the ratio of throughputs is the
    // inverse ratio of times: 0.20 s against our 0.05 s gives "4.00".
    std::snprintf(s, sizeof s, "%.2f", base.best / ours.best);
    return s;
}

std::string mem(const Measure& m) {
    char s[32];
    // ru_maxrss is in kilobytes on Linux, so 65536 prints as "64.0". These are binary megabytes,
    // unlike the decimal ones of fileMB.
    std::snprintf(s, sizeof s, "%.1f", static_cast<double>(m.maxRssKb) / 1024.0);
    return s;
}

std::string timeOf(const Measure& m) {
    char s[32];
    if (!m.ok) return "failed";
    // The unit follows the size of the value: 0.00025 prints as "250.0 us", 0.0123 as "12.3 ms"
    // and exactly 1 as "1.00 s".
    if (m.best < 1e-3)
        std::snprintf(s, sizeof s, "%.1f us", m.best * 1e6);
    else if (m.best < 1)
        std::snprintf(s, sizeof s, "%.1f ms", m.best * 1e3);
    else
        std::snprintf(s, sizeof s, "%.2f s", m.best);
    return s;
}

// A key near the end of each file, as the list readers give it.
struct Keys {
    // Plain numbers again, since findKeys sends the struct through a pipe. A key left at 0 means
    // its list came back empty.
    int16_t bus = 0;
    int16_t branchFrom = 0, branchTo = 0, branchCircuit = 0;
    int16_t pairFrom = 0, pairTo = 0;
    int buses = 0;
};

// The lists are built in a child, so neither their memory nor the globals set by useFile stay in
// the parent, from which the later measurements are forked.
Keys findKeys(const std::string& v, const std::string& i, const std::string& z) {
    Keys k;
    int fds[2];
    if (pipe(fds) != 0) return k;
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        Keys r;
        useFile(v, 2);
        PlotRecStructure* l = ReadVoltagePlotList();
        if (l) r.bus = l->BusNo;
        // Counts list entries, not buses: a bus with both a voltage and a current adds two. The
        // table heading calls them bus quantities for that reason.
        for (PlotRecStructure* p = l; p; p = p->next) ++r.buses;
        DestroyPlotList(l);
        useFile(i, 1);
        I_RecStructure* b = read_isl_list(nullptr);
        if (b) {
            r.branchFrom = b->from_BusNo;
            r.branchTo = b->to_BusNo;
            r.branchCircuit = b->Circuit;
        }
        destroy_isl_buslist(b);
        useFile(z, 3);
        b = read_isl_list(nullptr);
        if (b) {
            r.pairFrom = b->from_BusNo;
            r.pairTo = b->to_BusNo;
        }
        destroy_isl_buslist(b);
        ssize_t w = write(fds[1], &r, sizeof r);
        _exit(w == static_cast<ssize_t>(sizeof r) ? 0 : 1);
    }
    close(fds[1]);
    // A short read may have filled part of k, so it is reset as a whole and not left with a
    // mixture of keys.
    if (read(fds[0], &k, sizeof k) != static_cast<ssize_t>(sizeof k)) k = Keys{};
    close(fds[0]);
    waitpid(pid, nullptr, 0);
    return k;
}

// The first group of a branch file and the first record after it: what read_isl_list reads.
bool writeFirstGroup(const std::string& from, const std::string& to, int headerLines) {
    FILE* in = std::fopen(from.c_str(), "r");
    if (!in) return false;
    FILE* out = std::fopen(to.c_str(), "w");
    if (!out) {
        std::fclose(in);
        return false;
    }
    char line[512];
    std::string first;
    int n = 0;
    bool past = false;
    while (std::fgets(line, sizeof line, in)) {
        // Copied before it is examined, so the record that opens the second group lands in the
        // output too. The reader then stops on a change of order, as it does in the full file, and
        // not on the end of the file.
        std::fputs(line, out);
        if (++n <= headerLines) continue;
        // The order is compared as text up to the first comma, which is enough because one file
        // writes its orders in one format: "  1.0" differs from "  2.0".
        std::string order(line, std::strcspn(line, ","));
        if (first.empty()) first = order;
        if (order != first) {
            past = true;
            break;
        }
    }
    std::fclose(in);
    // Success takes both a clean close, which is where a full disk may first show, and a second
    // group having been met. A file with a single order therefore gives false.
    return std::fclose(out) == 0 && past;
}

// Redraw and paint inside the program: four bus voltage plots on the chart, then Plot/Redraw,
// then the window's paint (GetMetaFile and PlayMetaFile into the window's surface).
struct ChartTimes {
    bool ok = false;
    double redraw = 0, paint = 0;
    long maxRssKb = 0;
};

ChartTimes chartTimes(const std::string& vsoln, int reps) {
    ChartTimes t;
    int fds[2];
    if (pipe(fds) != 0) return t;
    std::fflush(stdout);
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        ChartTimes r;
        std::string err;
        std::string dir = (fs::temp_directory_path() / "zavrikon-bench-XXXXXX").string();
        // mkdtemp replaces the six X's in place, so it needs a writable buffer with a terminating
        // zero.
        std::vector<char> tmpl(dir.begin(), dir.end());
        tmpl.push_back('\0');
        if (!plat::text_init(&err) || !mkdtemp(tmpl.data())) _exit(1);
        dir = tmpl.data();
        std::error_code ec;
        // The link's target must be absolute, since a relative one would be looked up from the
        // temporary directory. It is worked out before the chdir, while the relative name still
        // refers to the data directory.
        fs::create_symlink(fs::absolute(vsoln), dir + "/v.csv", ec);
        if (ec || chdir(dir.c_str()) != 0) _exit(1);
        script::install();
        hInst = plat::instance();
        InitApplication(hInst);
        HWND hWnd = InitInstance(hInst, SW_SHOW);
        useFile(dir + "/v.csv", 2);
        AddPlotList = ReadVoltagePlotList();
        // The four buses nearest the end of the file, put on the chart as Plot/Add leaves them.
        const COLORREF colors[4] = {0x000000FF, 0x00000000, 0x00FF00FF, 0x0000FF00};
        // Every turn searches again from the head of AddPlotList, so it depends on PullPlotRec
        // taking the chosen record off that list; otherwise the same bus would be found four
        // times.
        for (int k = 0; k < 4 && AddPlotList; ++k) {
            PlotRecStructure* p = AddPlotList;
            while (p && p->PlotType != 'v') p = p->next;
            if (!p) break;
            // Starts as a search key holding just the bus and the type. PullPlotRec gets its
            // address, and whatever the pointer refers to afterwards is coloured and put on the
            // chart's list.
            auto* key = static_cast<PlotRecStructure*>(std::calloc(1, sizeof(PlotRecStructure)));
            key->BusNo = p->BusNo;
            key->PlotType = 'v';
            PullPlotRec(&key, &AddPlotList);
            key->Color = colors[k];
            DeletePlotList = InsertPlotList(DeletePlotList, key);
        }
        double best = 1e30;
        for (int i = 0; i < reps + 1; ++i) {
            auto t0 = Clock::now();
            SendMessage(hWnd, WM_COMMAND, IDM_REDRAW, 0);
            auto t1 = Clock::now();
            // The first Redraw is a warm-up and is not counted, hence the extra turn of the loop.
            if (i > 0) best = std::min(best, seconds(t0, t1));
        }
        r.redraw = best;
        best = 1e30;
        for (int i = 0; i < 200; ++i) {
            auto t0 = Clock::now();
            // UpdateWindow sends WM_PAINT only when part of the window is marked as out of date.
            // Without this call, turns after the first would time a call that does nothing.
            InvalidateRect(hWnd, nullptr, TRUE);
            UpdateWindow(hWnd);
            auto t1 = Clock::now();
            best = std::min(best, seconds(t0, t1));
        }
        r.paint = best;
        // A Redraw of fewer plots would look faster than it is, so the times count only with all
        // four on the chart.
        r.ok = iNumberOfPlotsAdded == 4;
        DestroyWindow(hWnd);
        // remove_all deletes the link itself and does not follow it, so the study file stays.
        fs::remove_all(dir, ec);
        ssize_t w = write(fds[1], &r, sizeof r);
        _exit(w == static_cast<ssize_t>(sizeof r) ? 0 : 1);
    }
    close(fds[1]);
    if (read(fds[0], &t, sizeof t) != static_cast<ssize_t>(sizeof t)) t = ChartTimes{};
    close(fds[0]);
    int status = 0;
    struct rusage ru {};
    wait4(pid, &status, 0, &ru);
    // Checked apart from the pipe, because the child may send its result and still end badly.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) t.ok = false;
    t.maxRssKb = ru.ru_maxrss;
    return t;
}


// The Add command's selection dialog filled with every line of the open file and cancelled, timed
// on its own: WM_INITDIALOG's LB_ADDSTRING of each line into the sorted list box.
struct DialogFill {
    bool ok = false;
    double first = 0;    // the first fill, which makes the lines
    double seconds = 0;  // the best of the others, from the lines kept
    int lines = 0;
    long maxRssKb = 0;
};

// Times the dialog by itself: the list is read before the clock starts and freed after the last
// fill. Kind 2 uses the bus dialog, the other kinds the branch dialog.
DialogFill dialogFill(const std::string& file, int kind, int reps) {
    DialogFill t;
    int fds[2];
    if (pipe(fds) != 0) return t;
    std::fflush(stdout);
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        DialogFill r;
        script::install();
        hInst = plat::instance();
        InitApplication(hInst);
        HWND hWnd = InitInstance(hInst, SW_SHOW);
        useFile(file, kind);
        PlotRecStructure* buses = kind == 2 ? ReadVoltagePlotList() : nullptr;
        I_RecStructure* branches = kind == 2 ? nullptr : read_isl_list(nullptr);
        // One of the two lists is null, depending on the kind, so these two loops together count
        // the lines of whichever was read.
        for (PlotRecStructure* p = buses; p; p = p->next) ++r.lines;
        for (I_RecStructure* p = branches; p; p = p->next) ++r.lines;
        const char* name = kind == 2 ? "DIALOG_SELBUS" : "DIALOG_i_SELBUS";
        double best = 1e30;
        for (int i = 0; i < reps; ++i) {
            // The answer is queued before the dialog opens, because the call below returns only
            // once the dialog has closed. Each turn needs an answer of its own.
            script::dialog(name).press(IDD_CANCEL);
            auto t0 = Clock::now();
            if (kind == 2) {
                SelectedPlot = buses;
                SelectPlot(hWnd);
            } else {
                i_SelectedPlot = branches;
                i_SelectPlot(hWnd);
            }
            auto t1 = Clock::now();
            // The first fill also makes the lines, so it is kept apart. Counting it among the
            // others would hide what the kept lines save.
            if (i == 0)
                r.first = seconds(t0, t1);
            else
                best = std::min(best, seconds(t0, t1));
        }
        r.seconds = best;
        // An answer still pending would mean a dialog never opened, and its time would then be
        // that of a call that did nothing.
        r.ok = r.lines > 0 && script::pending() == 0;
        DestroyPlotList(buses);
        destroy_isl_buslist(branches);
        DestroyWindow(hWnd);
        ssize_t w = write(fds[1], &r, sizeof r);
        _exit(w == static_cast<ssize_t>(sizeof r) ? 0 : 1);
    }
    close(fds[1]);
    if (read(fds[0], &t, sizeof t) != static_cast<ssize_t>(sizeof t)) t = DialogFill{};
    close(fds[0]);
    int status = 0;
    struct rusage ru {};
    wait4(pid, &status, 0, &ru);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) t.ok = false;
    t.maxRssKb = ru.ru_maxrss;
    return t;
}

// The Add command at work in the program, headless (the script backend answers the dialogs, as
// zavrikon-render does): File/Open of a bus voltage file (its pass over the whole file indexes
// it), then four Plot/Adds of the buses nearest the end, each timed from the menu command to the
// chart recorded, then a Redraw of the four.
struct AddTimes {
    bool ok = false;
    double open = 0, redraw = 0;
    double add[4] = {0, 0, 0, 0};
    int lines = 0;
    long maxRssKb = 0;
};

// Goes through the menu commands, unlike chartTimes, which builds the lists by hand. Buses lastBus
// down to lastBus - 3 must each have a voltage line in the file.
AddTimes addTimes(const std::string& vsoln, int16_t lastBus) {
    AddTimes t;
    int fds[2];
    if (pipe(fds) != 0) return t;
    std::fflush(stdout);
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        AddTimes r;
        std::string err;
        std::string dir = (fs::temp_directory_path() / "zavrikon-bench-XXXXXX").string();
        std::vector<char> tmpl(dir.begin(), dir.end());
        tmpl.push_back('\0');
        if (!plat::text_init(&err) || !mkdtemp(tmpl.data())) _exit(1);
        dir = tmpl.data();
        std::error_code ec;
        fs::create_symlink(fs::absolute(vsoln), dir + "/v.csv", ec);
        if (ec || chdir(dir.c_str()) != 0) _exit(1);
        script::install();
        hInst = plat::instance();
        InitApplication(hInst);
        HWND hWnd = InitInstance(hInst, SW_SHOW);
        // Three answers wait in the order Open asks for them: the kind of file, its name, and the
        // selection dialog that follows, which is cancelled. The time of Open thus includes that
        // first fill of the dialog.
        script::dialog("DIALOG_SELFILE").check(IDD_VSOLN).press(IDD_OK);
        script::open_file(dir + "/v.csv");
        script::dialog("DIALOG_SELBUS").press(IDD_CANCEL);
        auto t0 = Clock::now();
        SendMessage(hWnd, WM_COMMAND, IDM_OPEN, 0);
        r.open = seconds(t0, Clock::now());
        for (PlotRecStructure* p = AddPlotList; p; p = p->next) ++r.lines;
        for (int k = 0; k < 4; ++k) {
            char prefix[16];
            // This must match the start of a dialog line exactly. Bus 7 gives three blanks, "7 v"
            // and a tab; from four digits on there is no padding.
            std::snprintf(prefix, sizeof prefix, "%4i v\t", lastBus - k);
            std::string want = prefix;
            script::dialog("DIALOG_SELBUS")
                .select_if(IDD_BUSLIST, [want](const std::string& line) { return line.rfind(want, 0) == 0; }, want)
                .press(IDD_OK);
            // Started after the answer is queued, so preparing the script is not charged to the
            // Add.
            t0 = Clock::now();
            SendMessage(hWnd, WM_COMMAND, IDM_ADD, 0);
            r.add[k] = seconds(t0, Clock::now());
        }
        t0 = Clock::now();
        SendMessage(hWnd, WM_COMMAND, IDM_REDRAW, 0);
        r.redraw = seconds(t0, Clock::now());
        // Both tests are needed: four plots show that each Add found its line, and no pending
        // answer shows that each dialog opened as expected.
        r.ok = iNumberOfPlotsAdded == 4 && script::pending() == 0;
        DestroyWindow(hWnd);
        fs::remove_all(dir, ec);
        ssize_t w = write(fds[1], &r, sizeof r);
        _exit(w == static_cast<ssize_t>(sizeof r) ? 0 : 1);
    }
    close(fds[1]);
    if (read(fds[0], &t, sizeof t) != static_cast<ssize_t>(sizeof t)) t = AddTimes{};
    close(fds[0]);
    int status = 0;
    struct rusage ru {};
    wait4(pid, &status, 0, &ru);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) t.ok = false;
    t.maxRssKb = ru.ru_maxrss;
    return t;
}

// A file's text, or "" when it cannot be read.
std::string textOf(const char* path) {
    // Since a missing file gives the same "" as an empty one, a peer run that wrote nothing ends
    // up as an empty set of labels, which main does not accept as agreement.
    std::string out;
    FILE* f = std::fopen(path, "r");
    if (!f) return out;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    std::fclose(f);
    return out;
}

// A heading with the load average as the part begins, for the figures move with it.
void printLoad(const char* heading) {
    double load[1] = {0};
    // getloadavg returns how many samples it filled in, or -1, so anything but 1 means there is no
    // figure to print.
    if (getloadavg(load, 1) == 1)
        std::printf("%s (load average %.1f)\n", heading, load[0]);
    else
        std::printf("%s\n", heading);
}

// The chart's plot labels (the texts that carry a THD), as the renderer recorded them.
std::multiset<std::string> chartLabels(const std::string& metafile) {
    // A multiset makes the comparison independent of the order in which the labels were drawn, yet
    // a label drawn twice by one side and once by the other still counts as a difference.
    std::multiset<std::string> labels;
    for (const wmf::Prim& p : wmf::primitives(metafile))
        if (p.type == wmf::Prim::Text && p.text.find("THD") != std::string::npos) labels.insert(p.text);
    return labels;
}

std::multiset<std::string> lines(const std::string& text) {
    std::multiset<std::string> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        if (!line.empty()) out.insert(line);
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    std::string only;  // one part of the run, when asked
    if (argc > 2 && std::strcmp(argv[1], "--only") == 0) {
        only = argv[2];
        // Drops the option and its value so the rest sees the same positions either way: "--only
        // job DIR R" leaves argc at 3, with DIR as argv[1] and R as argv[2].
        argv += 2;
        argc -= 2;
    }
    if (argc < 2 || argc > 4 || (!only.empty() && only != "readers" && only != "dialogs" && only != "job" && only != "add")) {
        std::fprintf(stderr, "usage: zavrikon-bench [--only readers|dialogs|job|add] DATADIR [RENDERER [PEER]]\n");
        return 2;
    }
    auto doing = [&only](const char* part) { return only.empty() || only == part; };
    // Made absolute before the chdir below, after which a relative path would point into DATADIR.
    // The peer's command line is not converted, so relative names in it are looked up from
    // DATADIR.
    std::string renderer = argc >= 3 ? fs::absolute(argv[2]).string() : "";
    std::string peer = argc == 4 ? argv[3] : "";
    if (chdir(argv[1]) != 0) {
        std::perror(argv[1]);
        return 2;
    }
    struct Layout {
        const char* name;
        std::string v, i, z, iFirst;
    };
    const Layout layouts[] = {
        {"bare", "vsoln_100.csv", "isoln_100.csv", "zsoln_100.csv", "isoln_100_first_group.csv"},
        {"padded", "vsoln_100_padded.csv", "isoln_100_padded.csv", "zsoln_100_padded.csv",
         "isoln_100_padded_first_group.csv"},
    };
    struct Job {
        std::string file;
        const char* layout;
    };
    const Job jobs[] = {{"vsoln_10_padded.csv", "padded"}, {"vsoln_40_padded.csv", "padded"},
                        {"vsoln_100_padded.csv", "padded"}, {"vsoln_1000_padded.csv", "padded"},
                        {"vsoln_10.csv", "bare"}, {"vsoln_100.csv", "bare"}, {"vsoln_1000.csv", "bare"}};
    // The first-group files are not listed here, because the benchmark makes them itself further
    // down.
    std::vector<std::string> needed;
    for (const Layout& l : layouts)
        for (const std::string& f : {l.v, l.i, l.z}) needed.push_back(f);
    for (const Job& j : jobs) needed.push_back(j.file);
    for (const auto& f : needed) {
        if (fileMB(f) == 0) {
            std::fprintf(stderr, "zavrikon-bench: %s/%s missing (zavrikon-gen writes it)\n", argv[1], f.c_str());
            return 2;
        }
    }
    for (const Layout& l : layouts) {
        // Written once and then kept in DATADIR for later runs. When an isoln file is generated
        // anew, delete its first-group copy, or the old one will go on being measured.
        if (fileMB(l.iFirst) == 0 && !writeFirstGroup(l.i, l.iFirst, 4)) {
            std::fprintf(stderr, "zavrikon-bench: cannot write %s\n", l.iFirst.c_str());
            return 2;
        }
    }
    // Many repetitions of the fast runs: the best of them is the one the rest of the machine
    // disturbed least.
    const int kReps = 9, kCReps = 4;
    for (const auto& f : needed) rawRead(f.c_str());  // warm the page cache

    std::printf("Best of %d (ours) and %d (C library) after a warm-up; peak memory = max RSS of the child.\n",
                kReps, kCReps);
    double load[1] = {0};
    if (getloadavg(load, 1) == 1)
        std::printf("Load average at the start: %.1f on %ld processors (figures are wall time).\n", load[0],
                    sysconf(_SC_NPROCESSORS_ONLN));

    std::vector<Measure> harmRuns;  // ReadHarmList, i_ReadHarmList, z_ReadHarmList on both layouts
    for (const Layout& l : layouts) {
        // Leaves the loop before findKeys, so the other parts do not pay for reading the three
        // files.
        if (!doing("readers")) break;
        const std::string &v = l.v, &i = l.i, &z = l.z;
        Keys k = findKeys(v, i, z);
        std::printf("\n== Records %s: %s %.1f MB (%d bus quantities), %s %.1f MB, %s %.1f MB\n", l.name, v.c_str(),
                    fileMB(v), k.buses, i.c_str(), fileMB(i), z.c_str(), fileMB(z));
        std::printf("Keys near the end: bus %d, branch %d,%d, bus pair %d,%d\n\n", k.bus, k.branchFrom,
                    k.branchTo, k.pairFrom, k.pairTo);
        std::printf("%-30s %8s %8s %8s %11s %9s %10s %10s %5s\n", "read", "ours", "fscanf", "raw", "ours/fscanf",
                    "ours/raw", "RSS ours", "RSS C", "same");
        std::printf("%-30s %8s %8s %8s %11s %9s %10s %10s %5s\n", "", "MB/s", "MB/s", "MB/s", "", "", "MB", "MB",
                    "");
        struct Row {
            const char* name;
            std::string file;
            int kind;
            std::function<uint64_t()> ours, c;
        };
        // The readers take their key as a record. The value initialisation zeroes the other
        // fields, leaving just the key fields set.
        PlotRecStructure bus{};
        bus.BusNo = k.bus;
        bus.PlotType = 'v';
        I_RecStructure branch{}, pair{};
        branch.from_BusNo = k.branchFrom;
        branch.to_BusNo = k.branchTo;
        branch.Circuit = k.branchCircuit;
        pair.from_BusNo = k.pairFrom;
        pair.to_BusNo = k.pairTo;
        // The order of the rows matters: the index table below picks rows 1 to 3 and their checks
        // by position. The lambdas refer to locals of this turn of the loop, so they must not
        // outlive it.
        const std::vector<Row> rows = {
            {"ReadVoltagePlotList", v, 2,
             [] {
                 PlotRecStructure* list = ReadVoltagePlotList();
                 uint64_t h = hashBus(list);
                 DestroyPlotList(list);
                 return h;
             },
             [&] {
                 PlotRecStructure* list = c_ReadVoltagePlotList(v.c_str());
                 uint64_t h = hashBus(list);
                 DestroyPlotList(list);
                 return h;
             }},
            {"ReadHarmList (whole file)", v, 2,
             [&] {
                 // Discards the index that the previous call left, so each repetition is a full
                 // pass. Without it, the repetitions after the warm-up would read just the chunks
                 // that may hold the key.
                 plat::tf_index_forget();
                 HarmRecStructure* list = ReadHarmList(&bus);
                 uint64_t h = hashHarm(list);
                 DestroyHarmList(list);
                 return h;
             },
             [&] {
                 HarmRecStructure* list = c_ReadHarmList(v.c_str(), bus.BusNo, 'v');
                 uint64_t h = hashHarm(list);
                 DestroyHarmList(list);
                 return h;
             }},
            {"i_ReadHarmList (whole file)", i, 1,
             [&] {
                 plat::tf_index_forget();
                 HarmRecStructure* list = i_ReadHarmList(&branch);
                 uint64_t h = hashHarm(list);
                 DestroyHarmList(list);
                 return h;
             },
             [&] {
                 HarmRecStructure* list = c_i_ReadHarmList(i.c_str(), branch.from_BusNo, branch.to_BusNo, branch.Circuit);
                 uint64_t h = hashHarm(list);
                 DestroyHarmList(list);
                 return h;
             }},
            {"z_ReadHarmList (whole file)", z, 3,
             [&] {
                 plat::tf_index_forget();
                 HarmRecStructure* list = z_ReadHarmList(&pair);
                 uint64_t h = hashHarm(list);
                 DestroyHarmList(list);
                 return h;
             },
             [&] {
                 HarmRecStructure* list = c_z_ReadHarmList(z.c_str(), pair.from_BusNo, pair.to_BusNo);
                 uint64_t h = hashHarm(list);
                 DestroyHarmList(list);
                 return h;
             }},
            {"line reads (tf_gets/fgets 256)", v, 2, [&] { return tfLines(v.c_str()); },
             [&] { return cLines(v.c_str()); }},
        };
        std::vector<uint64_t> wholeChecks;
        for (const Row& r : rows) {
            // Done in the parent, so the child forked by inChild inherits the file name and kind
            // its reader will use.
            useFile(r.file, r.kind);
            Measure ours = inChild(kReps, r.ours);
            Measure c = inChild(kCReps, r.c);
            Measure raw = inChild(kReps, [&] { return rawRead(r.file.c_str()); });
            double mb = fileMB(r.file);
            std::printf("%-30s %8s %8s %8s %11s %9s %10s %10s %5s\n", r.name, mbps(mb, ours).c_str(),
                        mbps(mb, c).c_str(), mbps(mb, raw).c_str(), speedup(ours, c).c_str(),
                        speedup(ours, raw).c_str(), mem(ours).c_str(), mem(c).c_str(),
                        ours.ok && c.ok && ours.check == c.check && ours.check != 0 ? "yes" : "NO");
            // The C library's hash is kept, not ours, so the indexed reads below are checked
            // against an independent pass over the whole file.
            wholeChecks.push_back(c.check);
        }

        // The harmonic readers once the file is indexed (by the whole pass of the warm-up): only
        // the chunks that may hold the key are read.
        std::printf("\n%-30s %10s %12s %10s %10s %5s\n", "read by the index", "time", "bytes read", "of the file",
                    "RSS ours", "same");
        for (size_t r = 1; r <= 3; ++r) {
            const Row& row = rows[r];
            useFile(row.file, row.kind);
            // No index is dropped here: the warm-up call makes the full pass in this same child
            // and the 27 timed calls use what it left. The index ends with the child.
            Measure ours = inChild(kReps * 3, [&] {
                if (r == 1) {
                    HarmRecStructure* list = ReadHarmList(&bus);
                    uint64_t h = hashHarm(list);
                    DestroyHarmList(list);
                    return h;
                }
                HarmRecStructure* list = r == 2 ? i_ReadHarmList(&branch) : z_ReadHarmList(&pair);
                uint64_t h = hashHarm(list);
                DestroyHarmList(list);
                return h;
            });
            // Cuts the row's name at its first blank, turning "ReadHarmList (whole file)" into
            // "ReadHarmList".
            std::string name = std::string(row.name).substr(0, std::string(row.name).find(' '));
            char bytes[32], share[32];
            std::snprintf(bytes, sizeof bytes, "%.2f MB", static_cast<double>(ours.bytesRead) / 1e6);
            // Bytes over bytes, as fileMB is scaled back up: 0.5 MB read of a 100 MB file prints
            // as 0.50 %.
            std::snprintf(share, sizeof share, "%.2f %%", 100.0 * static_cast<double>(ours.bytesRead) / (fileMB(row.file) * 1e6));
            std::printf("%-30s %10s %12s %10s %10s %5s\n", name.c_str(), timeOf(ours).c_str(), bytes, share,
                        mem(ours).c_str(), ours.ok && ours.check == wholeChecks[r] && ours.check != 0 ? "yes" : "NO");
        }

        // The readers that stop early: their time, and how much of the file they read.
        std::printf("\n%-38s %10s %10s %11s %12s %10s %5s\n", "read that stops early", "ours", "fscanf",
                    "ours/fscanf", "bytes read", "RSS ours", "same");
        struct Early {
            std::string name;
            std::string file;
            int kind;
            std::function<uint64_t()> ours, c;
        };
        auto isl = [] {
            I_RecStructure* list = read_isl_list(nullptr);
            uint64_t h = hashBranch(list);
            destroy_isl_buslist(list);
            return h;
        };
        // The returned lambda holds its own copy of the path, since the reference parameter is
        // gone by the time the lambda runs.
        auto c_isl = [](const std::string& file, int kind) {
            return [file, kind] {
                I_RecStructure* list = c_read_isl_list(file.c_str(), kind);
                uint64_t h = hashBranch(list);
                destroy_isl_buslist(list);
                return h;
            };
        };
        const std::vector<Early> early = {
            {"GetDataFormat (vsoln 100 MB)", v, 2,
             [&] {
                 TFILE* f = tf_open(v.c_str());
                 int n = GetDataFormat(f);
                 tf_close(f);
                 return static_cast<uint64_t>(n);
             },
             [&] { return static_cast<uint64_t>(c_GetDataFormat(v.c_str())); }},
            {"read_isl_list (isoln 100 MB)", i, 1, isl, c_isl(i, 1)},
            {"read_isl_list (its first group only)", l.iFirst, 1, isl, c_isl(l.iFirst, 1)},
            {"read_isl_list (zsoln 100 MB)", z, 3, isl, c_isl(z, 3)},
        };
        Measure wholeFile, firstGroupOnly;
        for (const Early& e : early) {
            useFile(e.file, e.kind);
            Measure ours = inChild(kReps * 3, e.ours);
            Measure c = inChild(kReps, e.c);
            // Picks out the two branch runs by file name for the comparison below the table. No
            // other row reads either of these files.
            if (e.file == l.iFirst) firstGroupOnly = ours;
            if (e.file == i) wholeFile = ours;
            char bytes[32];
            std::snprintf(bytes, sizeof bytes, "%.2f MB", static_cast<double>(ours.bytesRead) / 1e6);
            std::printf("%-38s %10s %10s %11s %12s %10s %5s\n", e.name.c_str(), timeOf(ours).c_str(),
                        timeOf(c).c_str(), speedup(ours, c).c_str(), bytes, mem(ours).c_str(),
                        ours.ok && c.ok && ours.check == c.check ? "yes" : "NO");
        }
        // Ratios near 1 show that the reader's cost depends on the first group alone; a reader
        // that ran on through the file would push both of them up.
        if (wholeFile.ok && firstGroupOnly.ok)
            std::printf("read_isl_list, the whole file / its first group alone: %.2f in time, %.2f in bytes read\n",
                        wholeFile.best / firstGroupOnly.best,
                        static_cast<double>(wholeFile.bytesRead) / static_cast<double>(firstGroupOnly.bytesRead));

        // Redraw and paint inside the program.
        ChartTimes ct = chartTimes(v, kReps);
        if (ct.ok) {
            std::printf("Redraw, four plots, %s: %.3f s (target < 0.6 s); peak memory %.1f MB\n", v.c_str(),
                        ct.redraw, static_cast<double>(ct.maxRssKb) / 1024.0);
            std::printf("Paint (GetMetaFile + PlayMetaFile of the four-plot chart): %.3f ms (target < 2 ms)\n",
                        ct.paint * 1e3);
        } else {
            std::printf("Redraw and paint: failed\n");
        }
    }

    // The selection dialogs of Plot/Add, filled with every line of a 100 MB study: the first time
    // the lines are made and sorted, then kept and handed over at once.
    std::printf("\n== The Add command's dialog filled with every line, then cancelled\n");
    // Both are the padded files, one for the bus dialog and one for the branch dialog.
    for (const auto& [file, kind] : {std::pair<std::string, int>{layouts[1].v, 2}, {layouts[1].i, 1}}) {
        if (!doing("dialogs")) break;
        DialogFill d = dialogFill(file, kind, kReps);
        if (d.ok)
            std::printf("%-16s %6d lines (%s): first %.1f ms, lines kept %.1f ms (best of %d; target < 20 ms for "
                        "50,000), peak memory %.1f MB\n",
                        kind == 2 ? "DIALOG_SELBUS" : "DIALOG_i_SELBUS", d.lines, file.c_str(), d.first * 1e3,
                        d.seconds * 1e3, kReps - 1, static_cast<double>(d.maxRssKb) / 1024.0);
        else
            std::printf("%-16s (%s): failed\n", kind == 2 ? "DIALOG_SELBUS" : "DIALOG_i_SELBUS", file.c_str());
    }

    // The renderer's whole job: Open (format check, bus list and its index, the Add dialog), four
    // Adds, Redraw and Export. Beside it nine reads of the same file from the page cache (what the
    // job read before its index: Open's pass and eight harmonic reads), and the peer script
    // reading the same file once and drawing the same four waveforms with the same labels.
    if (!renderer.empty() && doing("job")) {
        printLoad("\n== The whole job: Open + 4 Adds + Redraw + Export, against nine page-cache reads and");
        std::printf("   %s\n", peer.empty() ? "no peer (none given)" : "bench/peer.py (pandas + numpy + matplotlib)");
        std::printf("%-22s %7s %8s %9s %9s %9s %11s %10s %9s %9s %7s\n", "study", "layout", "MB", "ours",
                    "9 reads", "peer", "ours/reads", "peer/ours", "RSS ours", "RSS peer", "labels");
        for (const Job& j : jobs) {
            const bool huge = fileMB(j.file) > 500;
            const int reps = huge ? 2 : 3;
            // Only the bus key is used from this call. The branch and impedance files are passed
            // because findKeys reads all three.
            Keys k = findKeys(j.file, layouts[0].i, layouts[0].z);
            std::vector<std::string> buses;
            // Counts down from the last bus and relies on the generator numbering buses without
            // gaps: 2915 gives 2915, 2914, 2913 and 2912, which go to the renderer as "2915:v" and
            // so on.
            for (int b = 0; b < 4; ++b) buses.push_back(std::to_string(k.bus - b));
            std::vector<std::string> args = {renderer, "--kind", "vsoln", j.file};
            for (const auto& b : buses) {
                args.push_back("--plot");
                args.push_back(b + ":v");
            }
            args.push_back("--redraw");
            args.push_back("--export");
            args.push_back(fs::absolute("bench_export.bmp").string());
            // The extra run is the warm-up. It is timed like the others, but as the smallest time
            // wins, a slow first run does not count.
            Measure ours = runProgram(reps + 1, args);
            // The labels the chart carries, from a run that also copies its metafile.
            std::vector<std::string> withMeta = args;
            withMeta.push_back("--metafile");
            withMeta.push_back(fs::absolute("bench_chart.wmf").string());
            // A separate run whose time is thrown away, so writing the metafile is not charged to
            // the job.
            runProgram(1, withMeta);
            std::multiset<std::string> ourLabels = chartLabels("bench_chart.wmf");
            // The sum of the bytes is returned as the check, which ties the nine reads to a result
            // that inChild can compare between repetitions.
            Measure reads = inChild(5, [&] {
                uint64_t n = 0;
                for (int r = 0; r < 9; ++r) n += rawRead(j.file.c_str());
                return n;
            });
            Measure theirs;
            std::string agree = "-";
            if (!peer.empty()) {
                // The shell takes the word after the command string as its own name and passes the
                // rest on through "$@". So the peer may be several words, such as an interpreter
                // and a script, while file names stay whole.
                std::vector<std::string> peerArgs = {"/bin/sh", "-c", peer + " \"$@\"", "peer", j.file,
                                                     fs::absolute("bench_peer.png").string()};
                for (const auto& b : buses) peerArgs.push_back(b);
                theirs = runProgram(reps, peerArgs, "bench_peer.txt");
                std::multiset<std::string> peerLabels = lines(textOf("bench_peer.txt"));
                // Two empty sets would be equal, so labels must be present on our side before the
                // two count as agreeing.
                agree = !ourLabels.empty() && ourLabels == peerLabels ? "agree" : "DIFFER";
                if (agree != "agree") {
                    for (const auto& l : ourLabels) std::printf("  ours: %s\n", l.c_str());
                    for (const auto& l : peerLabels) std::printf("  peer: %s\n", l.c_str());
                }
            }
            char ratio[32] = "-", overReads[32] = "-";
            if (ours.ok && theirs.ok) std::snprintf(ratio, sizeof ratio, "%.1fx", theirs.best / ours.best);
            // The job's time is on top here, so 1.50x means it takes half as long again as the
            // nine reads. In the ratio above it is the peer's time that is on top, and a larger
            // figure favours us.
            if (ours.ok && reads.ok) std::snprintf(overReads, sizeof overReads, "%.2fx", ours.best / reads.best);
            std::printf("%-22s %7s %8.1f %9s %9s %9s %11s %10s %9s %9s %7s\n", j.file.c_str(), j.layout, fileMB(j.file),
                        timeOf(ours).c_str(), timeOf(reads).c_str(), peer.empty() ? "-" : timeOf(theirs).c_str(),
                        overReads, ratio, mem(ours).c_str(), peer.empty() ? "-" : mem(theirs).c_str(), agree.c_str());
        }
        for (const char* f : {"bench_export.bmp", "bench_chart.wmf", "bench_peer.png", "bench_peer.txt"}) std::remove(f);
        std::printf("(best of 3 runs each, 2 at 1 GB, after one to warm up; ours/reads: the job's time over nine\n"
                    " page-cache reads of the file, read(2) into 256 KiB; peer/ours: above 1, ours is ahead)\n");
    }

    // One Add at work in the program, headless, once Open's pass has indexed the file: the dialog
    // with its kept lines, the bus's chunks read, its waveform recorded, the chart repainted.
    if (doing("add") || doing("job")) {
        printLoad("\n== Plot/Add in the program, headless (the script backend), after Open");
        std::printf("%-22s %7s %9s %8s %8s %8s %8s %9s %7s %9s\n", "study", "lines", "Open", "Add 1", "Add 2",
                    "Add 3", "Add 4", "Redraw", "worst", "RSS");
        for (const Job& j : jobs) {
            // Passes over the 10 and 40 MB studies. The limit sits below 100 because the generated
            // sizes are approximate.
            if (fileMB(j.file) < 90) continue;
            Keys k = findKeys(j.file, layouts[0].i, layouts[0].z);
            AddTimes best;
            for (int r = 0; r < 3; ++r) {  // the best run of three, by its slowest Add
                AddTimes a = addTimes(j.file, k.bus);
                auto worst = [](const AddTimes& x) { return *std::max_element(x.add, x.add + 4); };
                // A run is judged by its slowest Add and kept whole, so the figures in a row
                // belong together: Adds of 7, 7, 7, 7 ms win over 5, 5, 5, 9 ms.
                if (a.ok && (!best.ok || worst(a) < worst(best))) best = a;
            }
            if (!best.ok) {
                std::printf("%-22s failed\n", j.file.c_str());
                continue;
            }
            std::printf("%-22s %7d %7.0f ms %5.1f ms %5.1f ms %5.1f ms %5.1f ms %6.1f ms %4.1f ms %6.1f MB\n",
                        j.file.c_str(), best.lines, best.open * 1e3, best.add[0] * 1e3, best.add[1] * 1e3,
                        best.add[2] * 1e3, best.add[3] * 1e3, best.redraw * 1e3,
                        *std::max_element(best.add, best.add + 4) * 1e3, static_cast<double>(best.maxRssKb) / 1024.0);
        }
        std::printf("(each Add from the menu command to the chart repainted; the dialog is answered as the renderer\n"
                    " answers it; the best of three runs by their slowest Add)\n");
    }
    std::printf("\nTargets: the whole job within 2x nine page-cache reads at 100 MB and 1 GB; at least 6x the peer's\n"
                "speed at 100 MB and 10x at 1 GB; an Add at 1 GB under 20 ms once the index exists; peak memory\n"
                "<= 64 MB at 1 GB; the Add dialog filled in < 20 ms; Redraw < 0.6 s; paint < 2 ms.\n");
    // The status says that the run got to its end. Rows marked failed, NO or DIFFER do not change
    // it, so a script has to look at the output.
    return 0;
}
