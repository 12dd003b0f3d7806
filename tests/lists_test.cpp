// The list operations of the three records: insertion at the head, pulling by key, release.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "ZVGLOBAL.h"
#include "ZVREADIZ.h"
#include "ZVREADV.h"

namespace {

// Records are heap blocks the operations free, so they are made as the program makes them.
template <typename T>
T* record() {
    return static_cast<T*>(std::calloc(1, sizeof(T)));
}

std::vector<std::string> words(const std::string& s) {
    std::istringstream in(s);
    std::vector<std::string> out;
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

PlotRecStructure* busRecord(const std::string& w) {
    auto* r = record<PlotRecStructure>();
    r->BusNo = static_cast<int16_t>(std::stoi(w));
    r->PlotType = w.back();
    return r;
}

I_RecStructure* branchRecord(const std::string& w) {
    auto* r = record<I_RecStructure>();
    size_t dash = w.find('-', 1), slash = w.find('/');
    r->from_BusNo = static_cast<int16_t>(std::stoi(w.substr(0, dash)));
    r->to_BusNo = static_cast<int16_t>(std::stoi(w.substr(dash + 1)));
    if (slash != std::string::npos) r->Circuit = static_cast<int16_t>(std::stoi(w.substr(slash + 1)));
    return r;
}

// A list written head first: "12v 12i 3v" for bus records, "3-7 7-3 3-7/2" for branch records
// (circuit 2 of 3-7; without "/" the circuit is 0). Built
// by inserting from the tail, so the insertion operation itself puts it in that order.
template <typename T, typename Make, typename Insert>
std::vector<T*> build(const std::string& s, Make make, Insert insert, T** head) {
    auto ws = words(s);
    std::vector<T*> recs(ws.size());
    *head = nullptr;
    for (size_t k = ws.size(); k-- > 0;) {
        recs[k] = make(ws[k]);
        T* before = *head;
        *head = insert(*head, recs[k]);
        EXPECT_EQ(*head, recs[k]) << "the new record is the new head";
        EXPECT_EQ(recs[k]->next, before) << "linked in front of the old head";
    }
    return recs;
}

std::string show(PlotRecStructure* list) {
    std::string out;
    for (auto* r = list; r; r = r->next) out += (out.empty() ? "" : " ") + std::to_string(r->BusNo) + r->PlotType;
    return out;
}

std::string show(I_RecStructure* list) {
    std::string out;
    for (auto* r = list; r; r = r->next)
        out += (out.empty() ? "" : " ") + std::to_string(r->from_BusNo) + "-" + std::to_string(r->to_BusNo) +
               (r->Circuit ? "/" + std::to_string(r->Circuit) : "");
    return out;
}

// Each case pulls `key` out of `list` (written head first); `found` is the index of the record
// that must come out (-1: none) and `left` the list that remains.
struct PullCase {
    const char* name;
    const char* list;
    const char* key;
    int found;
    const char* left;
};

TEST(Lists, PullBusRecords) {
    const std::vector<PullCase> cases = {
        {"empty list", "", "3v", -1, ""},
        {"the only record", "3v", "3v", 0, ""},
        {"the head", "1v 2v 3v", "1v", 0, "2v 3v"},
        {"the middle", "1v 2v 3v", "2v", 1, "1v 3v"},
        {"the last", "1v 2v 3v", "3v", 2, "1v 2v"},
        {"no match", "1v 2v", "9v", -1, "1v 2v"},
        {"two with one key: the nearer the head", "4v 5i 4v", "4v", 0, "5i 4v"},
        {"v key leaves the i record", "12i 12v", "12v", 1, "12i"},
        {"i key leaves the v record", "12i 12v", "12i", 0, "12v"},
        {"a type that no record has", "12i 12v", "12x", -1, "12i 12v"},
        {"negative bus number", "-5v 5v", "5v", 1, "-5v"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PlotRecStructure* head = nullptr;
        auto recs = build<PlotRecStructure>(c.list, busRecord, InsertPlotList, &head);
        PlotRecStructure* key = busRecord(c.key);
        PullPlotRec(&key, &head);  // frees the key: a leak or double free shows under ASan
        EXPECT_EQ(key, c.found < 0 ? nullptr : recs[static_cast<size_t>(c.found)]);
        EXPECT_EQ(show(head), c.left);
        if (key) std::free(key);
        EXPECT_EQ(DestroyPlotList(head), nullptr);
    }
}

TEST(Lists, PullBranchRecords) {
    const std::vector<PullCase> cases = {
        {"empty list", "", "3-7", -1, ""},
        {"the head", "1-2 2-3 3-4", "1-2", 0, "2-3 3-4"},
        {"the last", "1-2 2-3 3-4", "3-4", 2, "1-2 2-3"},
        {"3-7 does not pull 7-3", "7-3", "3-7", -1, "7-3"},
        {"3-7 out of 7-3 3-7", "7-3 3-7", "3-7", 1, "7-3"},
        {"the same key twice: the nearer the head", "3-7 3-7", "3-7", 0, "3-7"},
        {"parallel circuits: the key's circuit", "3-7/1 3-7/2 3-7/3", "3-7/2", 1, "3-7/1 3-7/3"},
        {"a circuit the list does not hold", "3-7/1 3-7/2", "3-7/3", -1, "3-7/1 3-7/2"},
        {"a bus pair of one bus", "1-1 1-2", "1-1", 0, "1-2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        I_RecStructure* head = nullptr;
        auto recs = build<I_RecStructure>(c.list, branchRecord, i_InsertPlotList, &head);
        I_RecStructure* key = branchRecord(c.key);
        i_PullPlotRec(&key, &head);
        EXPECT_EQ(key, c.found < 0 ? nullptr : recs[static_cast<size_t>(c.found)]);
        EXPECT_EQ(show(head), c.left);
        if (key) std::free(key);
        EXPECT_EQ(destroy_isl_buslist(head), nullptr);
    }
}

TEST(Lists, InsertAndRelease) {
    // Inserting A, B, C gives C, B, A; into an empty list, one record whose next is null.
    HarmRecStructure* harm = nullptr;
    std::vector<HarmRecStructure*> made;
    for (float order : {1.0f, 5.0f, 7.0f}) {
        auto* h = record<HarmRecStructure>();
        h->iOrder = order;
        h->next = reinterpret_cast<HarmRecStructure*>(&made);  // overwritten by the insertion
        made.push_back(h);
        harm = InsertHarmList(harm, h);
    }
    EXPECT_EQ(made[0]->next, nullptr);
    ASSERT_EQ(harm, made[2]);
    EXPECT_EQ(harm->next, made[1]);
    EXPECT_EQ(harm->next->next, made[0]);
    EXPECT_EQ(DestroyHarmList(harm), nullptr);

    harm = InsertHarmList(nullptr, record<HarmRecStructure>());
    EXPECT_EQ(i_DestroyHarmList(harm), nullptr);

    // Releasing an empty list does nothing and yields null.
    EXPECT_EQ(DestroyPlotList(nullptr), nullptr);
    EXPECT_EQ(destroy_isl_buslist(nullptr), nullptr);
    EXPECT_EQ(DestroyHarmList(nullptr), nullptr);
    EXPECT_EQ(i_DestroyHarmList(nullptr), nullptr);
}

}  // namespace
