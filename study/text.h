// Text helpers the study core shares: printf into a string, trimming and comparing without case,
// cutting UTF-8 text at a byte limit.
#ifndef ZAVRIKON_STUDY_TEXT_H
#define ZAVRIKON_STUDY_TEXT_H

#include <cstddef>
#include <string>

namespace study {

std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// The text without the blanks, tabs and line ends around it.
std::string trim(const std::string& s);
// Whether two texts are equal but for the case of ASCII letters.
bool equals_no_case(const std::string& a, const std::string& b);
// The text cut to at most `max` bytes, never inside a UTF-8 sequence.
std::string cut_utf8(const std::string& s, size_t max);

}  // namespace study

#endif
