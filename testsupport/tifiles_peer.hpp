// The link software's file library as the tests' peer: its C header taken into C++, and a fixture
// that starts the library once for a suite and keeps every warning it logs, as it reports a bad
// checksum only as a logged warning and still returns success.
#pragma once

#include <glib.h>
#include <gtest/gtest.h>
// The library's headers are C and use the C keyword restrict.
#define restrict __restrict
#include <tifiles.h>
#undef restrict

#include <string>
#include <vector>

// What the library logged since the test last cleared it.
inline std::vector<std::string> library_warnings;

class TifilesFixture : public ::testing::Test {
protected:
    static void keep_warning(const gchar*, GLogLevelFlags, const gchar* message, gpointer)
    {
        library_warnings.emplace_back(message != nullptr ? message : "");
    }
    static void SetUpTestSuite()
    {
        tifiles_library_init();
        g_log_set_handler("tifiles", static_cast<GLogLevelFlags>(G_LOG_LEVEL_MASK | G_LOG_FLAG_FATAL), keep_warning,
                          nullptr);
    }
    static void TearDownTestSuite() { tifiles_library_exit(); }
};
