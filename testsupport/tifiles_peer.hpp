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

    // The link file read as the model's, one variable with a checksum the library agrees with and
    // no warning logged: its content (for the caller to delete), or null with a failure added.
    static FileContent* read_one_variable(const std::string& path, CalcModel model)
    {
        library_warnings.clear();
        FileContent* content = tifiles_content_create_regular(model);
        if (content == nullptr) {
            ADD_FAILURE() << path << ": the library made no content";
            return nullptr;
        }
        if (tifiles_file_read_regular(path.c_str(), content) != 0 || content->num_entries != 1) {
            ADD_FAILURE() << path << ": not read as one variable";
            tifiles_content_delete_regular(content);
            return nullptr;
        }
        EXPECT_TRUE(library_warnings.empty()) << path << ": " << library_warnings.front();
        EXPECT_EQ(content->checksum, content->stored_checksum) << path;
        return content;
    }
};
