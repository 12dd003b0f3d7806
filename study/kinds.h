// The kinds of solution file: the values the program keeps in data_type, their names, and reading
// a name as the tools' --kind takes it.
#ifndef ZAVRIKON_STUDY_KINDS_H
#define ZAVRIKON_STUDY_KINDS_H

#include <cstdint>

// The program's own names and values: data_type holds one.
enum SolutionKind : int16_t {
    DATA_NONE = 0,
    DATA_ISOLN = 1,  // branch currents
    DATA_VSOLN = 2,  // bus voltages
    DATA_ZSOLN = 3,  // impedances
};

namespace study {

// "isoln", "vsoln", "zsoln" as the command lines write them; "" for DATA_NONE.
const char* kind_name(SolutionKind kind);
// "ISOLN", "VSOLN", "ZSOLN" as the program's messages write them; "" for DATA_NONE.
const char* kind_title(SolutionKind kind);
// The kind a command line names: kind_name's names, or "zbus" (the file-type dialog's Zbus) for
// DATA_ZSOLN, in any case; false for any other text.
bool parse_kind(const char* name, SolutionKind* kind);

}  // namespace study

#endif
