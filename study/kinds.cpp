// The solution file kinds' names, both ways.
#include "kinds.h"

#include <strings.h>

namespace study {
namespace {

// One table ties each solution kind to its option name and its message title; the lookups in both
// directions walk it, so one row serves printing and parsing alike.
struct KindNames {
    SolutionKind kind;
    const char* name;
    const char* title;
};
constexpr KindNames kKinds[] = {
    {DATA_ISOLN, "isoln", "ISOLN"},
    {DATA_VSOLN, "vsoln", "VSOLN"},
    {DATA_ZSOLN, "zsoln", "ZSOLN"},
};

const KindNames* names_of(SolutionKind kind) {
    for (const KindNames& k : kKinds)
        if (k.kind == kind) return &k;
    // DATA_NONE has no row and ends here; both callers turn the null into an empty string.
    return nullptr;
}

}  // namespace

const char* kind_name(SolutionKind kind) {
    const KindNames* k = names_of(kind);
    return k ? k->name : "";
}

const char* kind_title(SolutionKind kind) {
    const KindNames* k = names_of(kind);
    return k ? k->title : "";
}

bool parse_kind(const char* name, SolutionKind* kind) {
    if (!name) return false;
    for (const KindNames& k : kKinds) {
        if (strcasecmp(name, k.name) == 0) {
            *kind = k.kind;
            return true;
        }
    }
    // The window's file-type dialog calls an impedance solution Zbus.
    if (strcasecmp(name, "zbus") == 0) {
        *kind = DATA_ZSOLN;
        return true;
    }
    // *kind keeps its earlier value here, so a caller must check the result before using it.
    return false;
}

}  // namespace study
