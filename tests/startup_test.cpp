// The whole start of the program through WINMAIN: window, empty chart, the About box once, the
// message loop, and File/Exit ending it with the chart file gone.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "ZAVRIK.h"
#include "ZVGLOBAL.h"
#include "ZVRESID.h"
#include "start.h"
#include "script.h"
#include "gdi/gdi.h"

TEST(Startup, RunsFromAboutBoxToExit) {
    namespace fs = std::filesystem;
    fs::path dir = fs::temp_directory_path() / ("zavrikon-startup-" + std::to_string(getpid()));
    fs::create_directories(dir);
    fs::path home = fs::current_path();
    fs::current_path(dir);

    script::reset();
    script::install();
    script::dialog("PROG_INFO").press(201);
    int idle = 0;
    std::string chart;
    script::on_idle([&] {
        idle++;
        if (idle > 1) return false;
        // The About box came and went before the first turn of the loop.
        EXPECT_EQ(script::pending(), 0u);
        const auto& log = script::log();
        EXPECT_EQ(std::count(log.begin(), log.end(), "dialog PROG_INFO"), 1);
        chart = szMetaFileName ? szMetaFileName : "";
        EXPECT_EQ(chart, (dir / "zavrik.met").string());
        EXPECT_TRUE(fs::exists(chart));
        wmf::Header h;
        std::vector<wmf::Record> records;
        std::string err;
        std::vector<uint8_t> bytes;
        {
            FILE* f = std::fopen(chart.c_str(), "rb");
            EXPECT_NE(f, nullptr);
            int c;
            while (f && (c = std::fgetc(f)) != EOF) bytes.push_back(static_cast<uint8_t>(c));
            if (f) std::fclose(f);
        }
        EXPECT_TRUE(wmf::parse(bytes, &h, &records, &err)) << err;
        EXPECT_TRUE(wmf::primitives(bytes).empty());
        EXPECT_EQ(PlotColor, 0x00FF0000u);
        EXPECT_EQ(CoordinateColor, 0x00FF0000u);
        PostMessage(script::main_window(), WM_COMMAND, IDM_EXIT, 0);
        return true;
    });
    int rc = WINMAIN(plat::instance(), nullptr, nullptr, SW_SHOW);
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(idle, 1);
    EXPECT_FALSE(chart.empty());
    EXPECT_FALSE(fs::exists(chart));
    fs::current_path(home);
    fs::remove_all(dir);
}
