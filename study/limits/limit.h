// A distortion limit as the report judges a figure against it, with the source a reviewer checks
// it in: the standard, its edition and the table.
#ifndef ZAVRIKON_STUDY_LIMITS_LIMIT_H
#define ZAVRIKON_STUDY_LIMITS_LIMIT_H

namespace study {

struct DistortionLimit {
    const char* standard;  // "IEEE 519"
    const char* edition;   // "2014"
    const char* table;     // "Table 1"
    double individual;     // the largest individual harmonic, percent of the fundamental
    double thd;            // total harmonic distortion, percent of the fundamental
};

}  // namespace study

#endif
