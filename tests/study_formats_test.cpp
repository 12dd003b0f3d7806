// The study core's statements of the solution files: the kinds with the program's values and
// names, and each record pattern one object in the whole program.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <utility>

#include "formats.h"
#include "kinds.h"

namespace {

TEST(StudyKinds, TheProgramsValuesAndNamesBothWays) {
    struct Case {
        SolutionKind kind;
        int value;
        const char* name;
        const char* title;
    };
    const Case cases[] = {{DATA_ISOLN, 1, "isoln", "ISOLN"}, {DATA_VSOLN, 2, "vsoln", "VSOLN"}, {DATA_ZSOLN, 3, "zsoln", "ZSOLN"}};
    EXPECT_EQ(DATA_NONE, 0);
    for (const Case& c : cases) {
        EXPECT_EQ(static_cast<int>(c.kind), c.value);
        EXPECT_STREQ(study::kind_name(c.kind), c.name);
        EXPECT_STREQ(study::kind_title(c.kind), c.title);
        SolutionKind parsed = DATA_NONE;
        EXPECT_TRUE(study::parse_kind(c.name, &parsed));
        EXPECT_EQ(parsed, c.kind);
    }
    // The file-type dialog's names, and any case.
    const std::pair<const char*, SolutionKind> spellings[] = {
        {"VSOLN", DATA_VSOLN}, {"Isoln", DATA_ISOLN}, {"zbus", DATA_ZSOLN}, {"ZBus", DATA_ZSOLN}, {"ZSOLN", DATA_ZSOLN}};
    for (const auto& [name, kind] : spellings) {
        SolutionKind parsed = DATA_NONE;
        EXPECT_TRUE(study::parse_kind(name, &parsed)) << name;
        EXPECT_EQ(parsed, kind) << name;
    }
    SolutionKind untouched = DATA_VSOLN;
    for (const char* bad : {"", "zbu", "vsoln ", " isoln", "csoln", "zbuss", "v"}) EXPECT_FALSE(study::parse_kind(bad, &untouched)) << bad;
    EXPECT_FALSE(study::parse_kind(nullptr, &untouched));
    EXPECT_EQ(untouched, DATA_VSOLN);
    EXPECT_STREQ(study::kind_name(DATA_NONE), "");
}

// The text input knows a pattern by its address: the library and this file must name the same
// object, and no two patterns may share one.
TEST(StudyFormats, EachRecordPatternIsOneObject) {
    size_t n = 0;
    const char* const* inLibrary = study::record_patterns(&n);
    const char* const here[] = {study::kVRecord,  study::kIRecord,      study::kIListRecord,
                                study::kZRecord, study::kICheckRecord, study::kZCheckRecord};
    ASSERT_EQ(n, sizeof here / sizeof here[0]);
    std::set<std::string> texts;
    for (size_t k = 0; k < n; ++k) {
        EXPECT_EQ(static_cast<const void*>(inLibrary[k]), static_cast<const void*>(here[k])) << here[k];
        texts.insert(here[k]);
    }
    EXPECT_EQ(texts.size(), n);  // distinct texts: one pattern, one object
}

}  // namespace
