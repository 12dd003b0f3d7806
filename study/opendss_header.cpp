// An OpenDSS monitor export told by its header line.
#include "opendss_header.h"

#include <vector>

#include "text.h"
#include "win16.h"

namespace study {
namespace {

// The column names of a header line, without the blanks and quotes around them.
std::vector<std::string> names_of(std::string line) {
    // The mark goes before the split, or it would stick to the first name and "hour" or "Freq"
    // there would match nothing.
    if (line.compare(0, 3, "\xEF\xBB\xBF") == 0) line.erase(0, 3);
    std::vector<std::string> names;
    size_t start = 0;
    for (;;) {
        size_t end = line.find_first_of(",;\t", start);
        std::string name = trim(line.substr(start, end == std::string::npos ? std::string::npos : end - start));
        // The length test keeps a lone quote from counting as both ends, where size() - 2 would
        // wrap. The second trim takes blanks inside the quotes, so `" V1"` gives V1.
        if (name.size() >= 2 && name.front() == '"' && name.back() == '"') name = trim(name.substr(1, name.size() - 2));
        names.push_back(name);
        if (end == std::string::npos) break;
        // After a trailing separator start equals the line's length, so the last pass adds an
        // empty name, which matches no column.
        start = end + 1;
    }
    return names;
}

}  // namespace

bool is_monitor_export_header(const std::string& line) {
    bool conductor = false, harmonic = false, hour = false, seconds = false;
    for (const std::string& n : names_of(line)) {
        conductor = conductor || equals_no_case(n, "V1") || equals_no_case(n, "I1");
        harmonic = harmonic || equals_no_case(n, "Harmonic") || equals_no_case(n, "Freq") ||
                   equals_no_case(n, "Frequency");
        hour = hour || equals_no_case(n, "hour");
        seconds = seconds || equals_no_case(n, "t(sec)");
    }
    // "Freq, V1" passes and so does "hour, t(sec), I1", but "hour, V1" does not: the time columns
    // count only together.
    return conductor && (harmonic || (hour && seconds));
}

bool looks_like_monitor_export(const std::string& path) {
    TFILE* f = tf_open(path.c_str());
    if (!f) return false;
    char line[4096];
    bool found = false;
    while (tf_gets(line, sizeof line, f)) {
        if (trim(line).empty()) continue;
        found = is_monitor_export_header(line);
        // The first line with text decides alone; a file of blank lines leaves found false.
        break;
    }
    tf_close(f);
    return found;
}

}  // namespace study
