// The solution files' formats as the program reads them, stated once: the header lines before the
// first record, the read limits of lines and rests of lines, the record patterns, where a record's
// names stand, and the smallest impedance the chart can place. The program's readers and format
// checks take theirs from here, so the tools read exactly what the charts read.
#ifndef ZAVRIKON_STUDY_FORMATS_H
#define ZAVRIKON_STUDY_FORMATS_H

#include <cstddef>
#include <cstdint>

namespace study {

// Header lines before the first record.
inline constexpr int kVHeaderLines = 4;  // VSOLN and ISOLN: the title and three more
inline constexpr int kIHeaderLines = 4;
inline constexpr int kZHeaderLines = 5;  // ZSOLN: the title and four more

// Read limits, line end included; a buffer for one holds one more, for the terminator.
inline constexpr int kHeaderLimit = 253;    // a header line; the rest of a first record Open checks
inline constexpr int kVRestLimit = 79;      // the rest of a VSOLN record line
inline constexpr int kIHeaderLimit = 131;   // an ISOLN header line, as the branch reader skips it
inline constexpr int kListRestLimit = 49;   // the rest of a record line the branch and pair list keeps
inline constexpr int kIRestLimit = 131;     // the rest of an ISOLN record line
inline constexpr int kZRestLimit = 49;      // the rest of a ZSOLN record line

// A bus name's longest, in bytes, as the records keep it.
inline constexpr size_t kNameLength = 13;

// A ZSOLN magnitude must lie above this for the chart's logarithmic scale to place it.
inline constexpr double kZMinMagnitude = 1.0e-7;

// The record patterns. The text input knows a pattern by its address, so each is one object in
// the whole program (an inline variable): every reader of a kind shares its compiled form.
// VSOLN: order, bus, |V|, V angle, |I|, I angle; then the bus name in quotes.
inline constexpr char kVRecord[] = "%f,%d,%e,%f,%e,%f";
// ISOLN: order, from bus, to bus, circuit, |I|, angle; then the two names in quotes.
inline constexpr char kIRecord[] = "%f,%d,%d,%d,%g,%f";
// ISOLN as the branch list reads it: order, from, to, circuit and one number more.
inline constexpr char kIListRecord[] = "%f,%d,%d,%d,%f";
// ZSOLN: order, bus, bus, |Z|, angle; then the two names in quotes (the pair list reads it too).
inline constexpr char kZRecord[] = "%f,%d,%d,%g,%f";
// The first records Open's format checks read.
inline constexpr char kICheckRecord[] = "%f,%d,%d,%d,%e,%f";
inline constexpr char kZCheckRecord[] = "%f,%d,%d,%e,%f";

// Every record pattern above, as this library holds it (a check that each is one object: an
// inline variable has one address in the whole program, wherever it is named).
const char* const* record_patterns(size_t* count);

// A record's key in a file's record index (the readers' and the report's, which share it): a bus
// record's is its bus; a branch's its buses and circuit in one number, in their order, and a bus
// pair's the same with circuit 0.
inline int64_t branch_key(int16_t from, int16_t to, int16_t circuit) {
    return (static_cast<int64_t>(from) * 65536 + (to + 32768)) * 65536 + (circuit + 32768);
}

// Where a record's names stand in the rest of its line, split at double quotes.
inline constexpr int kBusNamePiece = 2;   // VSOLN; ISOLN and ZSOLN: the from bus's
inline constexpr int kToNamePiece = 4;

// Piece number `piece` (1 = the first) of `rest` split at double quotes, empty pieces skipped and
// the line end dropped, cut to fit `size` bytes with its terminator; empty when there is no such
// piece.
void quoted_piece(const char* rest, int piece, char* name, size_t size);

}  // namespace study

#endif
