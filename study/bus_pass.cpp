// The pass over a bus voltage file: every bus's voltage and current harmonics, and the entries the
// selection dialog offers, as the bus list makes them.
#include <algorithm>
#include <cstring>

#include "order_cache.h"
#include "passes.h"
#include "win16.h"

namespace study {
namespace {

struct Bus {
    int16_t no = 0;
    bool offered = false, current = false;  // a "v" entry, an "i" entry
    char name[kNameLength + 1] = {};        // the entries' names: the last in the file, which a key picks
    char iName[kNameLength + 1] = {};
    uint32_t firstFundamental = 0;          // the dialog lists buses in order of their first entry
    std::vector<Harmonic> v, i;
};

// The buses of the file, found by number.
struct Buses {
    std::vector<int32_t> slot = std::vector<int32_t>(65536, -1);  // a bus number's place in all
    std::vector<Bus> all;
    uint32_t fundamentals = 0;

    Bus* of(int16_t no) {
        int32_t& at = slot[static_cast<uint16_t>(no)];
        if (at < 0) {
            at = static_cast<int32_t>(all.size());
            all.emplace_back();
            all.back().no = no;
        }
        return &all[static_cast<size_t>(at)];
    }
};

// A fundamental record offers the bus's voltage, and its current when that is not zero.
void offer(Buses* buses, Bus* b, const char* rest, float imag) {
    char name[kNameLength + 1];
    quoted_piece(rest, kBusNamePiece, name, sizeof name);
    if (!b->offered) b->firstFundamental = buses->fundamentals++;
    b->offered = true;
    std::memcpy(b->name, name, sizeof name);
    if (imag != 0.0f) {
        b->current = true;
        std::memcpy(b->iName, name, sizeof name);
    }
}

// Reads the records after the header; false for a record line that cannot be read whole.
bool read_records(TFILE* ifp, Buses* buses) {
    char rest[kVRestLimit + 1];
    TFRECORD rec;
    OrderCache orders;
    while (!tf_eof(ifp)) {
        int n = tf_scanrec(ifp, kVRecord, &rec);
        float order = 0, vmag = 0, imag = 0;
        int16_t busNo = 0;
        if (n == 6) {  // before the next read, which may move the numbers
            order = orders.get(rec);
            busNo = tf_recint(&rec, 1);
            vmag = tf_recreal(&rec, 2);
            imag = tf_recreal(&rec, 4);
        }
        bool fundamental = n == 6 && order == 1.0f;
        if (fundamental) {
            if (!tf_gets(rest, sizeof rest, ifp)) rest[0] = '\0';
        } else {
            tf_skipline(ifp, sizeof rest);
        }
        if (n == EOF) break;
        if (n < 6) return false;
        Bus* b = buses->of(busNo);
        if (fundamental) offer(buses, b, rest, imag);
        // The chart's reader gives magnitudes in hundreds of percent.
        keep_harmonic(&b->v, order, static_cast<float>(vmag / 100.0));
        keep_harmonic(&b->i, order, static_cast<float>(imag / 100.0));
    }
    return true;
}

// The dialog's entries: buses in order of their first fundamental, each voltage, then its current.
void list_quantities(Buses* buses, std::vector<BusQuantity>* quantities) {
    std::vector<Bus*> offered;
    for (Bus& b : buses->all)
        if (b.offered) offered.push_back(&b);
    std::sort(offered.begin(), offered.end(),
              [](const Bus* a, const Bus* b) { return a->firstFundamental < b->firstFundamental; });
    quantities->clear();
    quantities->reserve(buses->all.size() * 2);
    for (Bus* b : offered) {
        for (char type : {'v', 'i'}) {
            if (type == 'i' && !b->current) continue;
            BusQuantity q;
            q.bus = b->no;
            q.type = type;
            std::memcpy(q.name, type == 'v' ? b->name : b->iName, sizeof q.name);
            q.harmonics = std::move(type == 'v' ? b->v : b->i);
            quantities->push_back(std::move(q));
        }
    }
}

}  // namespace

PassError read_bus_quantities(const char* path, std::vector<BusQuantity>* quantities) {
    TFILE* ifp = tf_open(path);
    if (!ifp) return PassError::CannotOpen;
    char line[kHeaderLimit + 1];
    for (int i = 0; i < kVHeaderLines; ++i) tf_gets(line, sizeof line, ifp);
    Buses buses;
    bool whole = read_records(ifp, &buses);
    tf_close(ifp);
    if (!whole || buses.fundamentals == 0) return PassError::NotTheKind;
    list_quantities(&buses, quantities);
    return PassError::None;
}

}  // namespace study
