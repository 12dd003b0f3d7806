// The passes over a bus voltage file: every bus's voltage and current summaries and the entries
// the selection dialog offers, as the bus list makes them; and the whole lists of a few buses.
// The first pass reads the file as the bus list does, so it indexes it under the readers' own tag
// on the way, and the second reads only the chunks of its buses while the file stays as it was.
#include <algorithm>
#include <cstring>

#include "kinds.h"
#include "order_cache.h"
#include "passes.h"
#include "win16.h"

namespace study {
namespace {

// The buses of the file, found by number.
struct Buses {
    const Judging* voltages = nullptr;
    const Judging* currents = nullptr;
    std::vector<int32_t> slot = std::vector<int32_t>(65536, -1);  // a bus number's place in all
    std::vector<OfferedBus> all;
    uint32_t fundamentals = 0;

    OfferedBus* of(int16_t no) {
        int32_t& at = slot[static_cast<uint16_t>(no)];
        if (at < 0) {
            at = static_cast<int32_t>(all.size());
            all.emplace_back();
            all.back().bus = no;
        }
        return &all[static_cast<size_t>(at)];
    }
};

TFILE* open_past_header(const char* path) {
    TFILE* ifp = tf_open(path);
    for (int i = 0; ifp && i < kVHeaderLines; ++i) tf_skipline(ifp, kHeaderLimit + 1);
    return ifp;
}

// The records of the buses `wanted`: only the chunks that may hold them when the file is the one
// the first pass indexed, else the whole file past its header.
TFILE* open_keyed(const char* path, const std::vector<int16_t>& wanted) {
    std::vector<int64_t> keys(wanted.begin(), wanted.end());
    TFILE* ifp = tf_open_keys(path, DATA_VSOLN, keys.data(), keys.size());
    return ifp ? ifp : open_past_header(path);
}

// A fundamental record offers the bus's voltage, and its current when that is not zero. A key
// picks the entry the last such record makes.
void offer(Buses* buses, OfferedBus* b, const char* rest, float imag) {
    char name[kNameLength + 1];
    quoted_piece(rest, kBusNamePiece, name, sizeof name);
    if (b->place == UINT32_MAX) b->place = buses->fundamentals++;
    std::memcpy(b->name, name, sizeof name);
    if (imag != 0.0f) {
        b->current = true;
        std::memcpy(b->iName, name, sizeof name);
    }
}

// A record's numbers, taken before the next read moves them.
struct BusRecord {
    int n = 0;  // the numbers read, or EOF
    float order = 0, vmag = 0, imag = 0;
    OfferedBus* bus = nullptr;
    bool withCurrent = false;  // imag read: a bus that offers no current needs none of its harmonics
};

BusRecord scan_record(TFILE* ifp, TFRECORD* rec, OrderCache* orders, Buses* buses) {
    BusRecord r;
    r.n = tf_scanrec(ifp, kVRecord, rec);
    if (r.n != 6) return r;
    r.order = orders->get(*rec);
    r.bus = buses->of(tf_recint(rec, 1));
    r.vmag = tf_recreal(rec, 2);
    r.withCurrent = r.order == 1.0f || r.bus->place == UINT32_MAX || r.bus->current;
    if (r.withCurrent) r.imag = tf_recreal(rec, 4);
    return r;
}

// A record's magnitudes, in the chart's unit, into its bus's summaries and tallies.
void take_magnitudes(const Buses& buses, const BusRecord& r) {
    float vmag = static_cast<float>(r.vmag / 100.0);
    r.bus->v.take(r.order, vmag);
    if (buses.voltages) r.bus->vTally.take(*buses.voltages, r.order, vmag);
    if (!r.withCurrent) {
        r.bus->iSkipped = true;
        return;
    }
    float imag = static_cast<float>(r.imag / 100.0);
    r.bus->i.take(r.order, imag);
    if (buses.currents) r.bus->iTally.take(*buses.currents, r.order, imag);
}

// Reads the records after the header; false for a record line that cannot be read whole (the
// bus list then has no entry at all).
bool read_records(TFILE* ifp, Buses* buses) {
    char rest[kVRestLimit + 1];
    TFRECORD rec;
    OrderCache orders;
    while (!tf_eof(ifp)) {
        BusRecord r = scan_record(ifp, &rec, &orders, buses);
        bool fundamental = r.n == 6 && r.order == 1.0f;
        if (!fundamental) tf_skipline(ifp, sizeof rest);
        else if (!tf_gets(rest, sizeof rest, ifp)) rest[0] = '\0';
        if (r.n == EOF) break;
        tf_index_key(ifp, tf_recint(&rec, 1), r.n == 6);
        if (r.n < 6) return false;
        if (fundamental) offer(buses, r.bus, rest, r.imag);
        take_magnitudes(*buses, r);
    }
    return true;
}

// The buses the dialog offers, in its order, taken from all the buses in place.
void list_offered(Buses* buses, std::vector<OfferedBus>* offered) {
    std::vector<OfferedBus>& all = buses->all;
    all.erase(std::remove_if(all.begin(), all.end(), [](const OfferedBus& b) { return b.place == UINT32_MAX; }),
              all.end());
    std::sort(all.begin(), all.end(), [](const OfferedBus& a, const OfferedBus& b) { return a.place < b.place; });
    offered->swap(all);
}

}  // namespace

PassError read_offered_buses(const char* path, const Judging* voltages, const Judging* currents,
                             std::vector<OfferedBus>* offered) {
    TFILE* ifp = open_past_header(path);
    if (!ifp) return PassError::CannotOpen;
    Buses buses;
    buses.voltages = voltages;
    buses.currents = currents;
    tf_index_begin(ifp, DATA_VSOLN);
    bool whole = read_records(ifp, &buses);
    tf_close(ifp);
    if (!whole || buses.fundamentals == 0) return PassError::NotTheKind;
    list_offered(&buses, offered);
    return PassError::None;
}

PassError read_bus_lists(const char* path, const std::vector<int16_t>& wanted,
                         std::vector<std::vector<Harmonic>>* voltages, std::vector<std::vector<Harmonic>>* currents) {
    std::vector<int32_t> at(65536, -1);  // a bus number's place in wanted
    for (size_t k = 0; k < wanted.size(); ++k) at[static_cast<uint16_t>(wanted[k])] = static_cast<int32_t>(k);
    voltages->assign(wanted.size(), {});
    currents->assign(wanted.size(), {});
    TFILE* ifp = open_keyed(path, wanted);
    if (!ifp) return PassError::CannotOpen;
    TFRECORD rec;
    while (!tf_eof(ifp)) {
        int n = tf_scanrec(ifp, kVRecord, &rec);
        int32_t k = n == 6 ? at[static_cast<uint16_t>(tf_recint(&rec, 1))] : -1;
        if (k >= 0) {
            float order = tf_recreal(&rec, 0);
            (*voltages)[static_cast<size_t>(k)].push_back({order, static_cast<float>(tf_recreal(&rec, 2) / 100.0)});
            (*currents)[static_cast<size_t>(k)].push_back({order, static_cast<float>(tf_recreal(&rec, 4) / 100.0)});
        }
        tf_skipline(ifp, kVRestLimit + 1);
        if (n == EOF) break;
    }
    tf_close(ifp);
    return PassError::None;
}

}  // namespace study
