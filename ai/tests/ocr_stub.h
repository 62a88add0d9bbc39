/*
 * Provides the fixture that lets OCR tests run without a real recognizer, by putting a shell
 * script in its place and steering it through environment variables. The script leaves its traces
 * in a temporary folder, where the tests read them back. Environment, cache and time limit belong
 * to the whole process, so setup and teardown must stay paired and tests using the fixture cannot
 * run side by side in one process.
 */
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ai/tasks/ocr.h"
#include "ai/tests/picture_support.h"
#include "ai/tests/test_support.h"

namespace quillon::ai::testing {

// A stand-in for tesseract first on PATH: it counts its runs, keeps a copy of every
// temporary picture it can see, and answers as STUB_MODE says.
class OcrTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Clears results and the remembered recognizer lookup of earlier tests, so that this test
        // finds the stub.
        reset_ocr_for_testing();
        set_ocr_time_limit_for_testing(60);
        std::filesystem::create_directories(dir_ / "bin");
        std::filesystem::create_directories(dir_ / "tmp");
        std::filesystem::create_directories(dir_ / "seen");
        const std::filesystem::path stub = dir_ / "bin/tesseract";
        // cp -p keeps the file mode, so tests can check the permissions of the temporary file
        // after it is gone. The text answer has blanks and empty lines around it to show that the
        // result is trimmed. exec replaces the shell with sleep, so killing the process leaves no
        // sleeping child behind.
        write_file(stub,
                   "#!/bin/sh\n"
                   "echo \"$1\" >> \"$STUB_DIR/runs\"\n"
                   "cp -p \"$TMPDIR\"/quillon-ocr-* \"$STUB_DIR/seen/\" 2>/dev/null\n"
                   "case \"$STUB_MODE\" in\n"
                   "  text) printf '  Hello\\n\\n' ;;\n"
                   "  none) echo 'No text found.' ;;\n"
                   "  fail) echo 'cannot read picture' >&2; exit 1 ;;\n"
                   "  hang) exec sleep 30 ;;\n"
                   "esac\n");
        std::filesystem::permissions(stub, std::filesystem::perms::owner_all);
        // The old value is also appended to the new PATH, because the script itself needs cp and
        // sleep.
        old_path_ = std::getenv("PATH") ? std::getenv("PATH") : "";
        ::setenv("PATH", ((dir_ / "bin").string() + ":" + old_path_).c_str(), 1);
        if (const char* tmpdir = std::getenv("TMPDIR")) old_tmpdir_ = tmpdir;
        ::setenv("TMPDIR", (dir_ / "tmp").c_str(), 1);
        ::setenv("STUB_DIR", dir_.path().c_str(), 1);
        mode("text");
    }
    void TearDown() override {
        ::setenv("PATH", old_path_.c_str(), 1);
        // The run's own temporary folder again, for the tests after this one.
        if (old_tmpdir_)
            ::setenv("TMPDIR", old_tmpdir_->c_str(), 1);
        else
            ::unsetenv("TMPDIR");
        // Forgets the path of the stub, which later tests must not use.
        reset_ocr_for_testing();
        set_ocr_time_limit_for_testing(60);
    }

    // The script reads this on each run, so a test can change it between calls without a reset.
    void mode(const char* name) { ::setenv("STUB_MODE", name, 1); }

    // One line per run, holding the first argument. Before the first run there is no such file and
    // the list is empty.
    std::vector<std::string> runs() const {
        std::vector<std::string> lines;
        std::ifstream in(dir_ / "runs");
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }

    std::filesystem::path picture(const char* name, int width, int height) const {
        VipsImage* image = flat_image(width, height, 3, 200);
        const std::filesystem::path path = dir_ / name;
        write_file(path, png_bytes(image));
        g_object_unref(image);
        return path;
    }

    // Takes every recognizer off PATH, as on a computer without one.
    void hide_recognizer() {
        std::filesystem::create_directories(dir_ / "empty");
        ::setenv("PATH", (dir_ / "empty").c_str(), 1);
        // Needed because an earlier lookup is remembered and would outlast the change of PATH.
        reset_ocr_for_testing();
    }

    bool temp_folder_empty() const { return std::filesystem::is_empty(dir_ / "tmp"); }

    TempDir dir_;
    std::string old_path_;
    std::optional<std::string> old_tmpdir_;
};

}  // namespace quillon::ai::testing
