// A message for the user about an input: where it stands ("FILE:LINE", "FILE", or nothing) and
// what it says. The entry point prints it as "WHERE: WHAT", or with its own name where it has no
// place.
#ifndef ZAVRIKON_STUDY_MESSAGE_H
#define ZAVRIKON_STUDY_MESSAGE_H

#include <string>

namespace study {

struct Message {
    std::string where;
    std::string what;
};

}  // namespace study

#endif
