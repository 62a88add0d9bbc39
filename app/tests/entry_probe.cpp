// The program's entry with a recording start routine in place of the window: tests run
// it as they would run quillon, and read what the start-up handed over from a file.
//
// ENTRY_PROBE_RECORD   file the hand-over is appended to (nothing is written without it)
// ENTRY_PROBE_DRM      the display-device folder to choose drivers from
// ENTRY_PROBE_MESA_EGL the file standing for Mesa's EGL vendor file
// ENTRY_PROBE_EXIT     a number to exit with after recording, or "signal" to be killed
// ENTRY_PROBE_RELEASE  a file to wait for before taking any open request
// ENTRY_PROBE_STOP     a file whose appearance ends the serving of open requests
// ENTRY_PROBE_PIPE     when set, writes to a pipe without a reader and records how it failed

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/settings/logging/logger.h"
#include "app/startup/entry.h"
#include "app/startup/perf/perf.h"
#include "app/window/hosts/startup_host.h"
#include "app/window/startup_record.h"
#include "core/percent.h"

namespace {

using namespace quillon::app;

std::vector<std::string> raw_args;

const char* variable(const char* name) {
    return std::getenv(name);
}

void append(const std::string& text) {
    const char* record = variable("ENTRY_PROBE_RECORD");
    if (record == nullptr) return;
    const int fd = ::open(record, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) return;
    (void)!::write(fd, text.data(), text.size());
    ::close(fd);
}

std::string encoded(std::string_view bytes) {
    return quillon::percent_encode(bytes, quillon::ByteSet{quillon::kUriPathBytes}.add_all(":,=\"()[] "));
}

std::string folder_entries(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") names.push_back(name);
        }
        ::closedir(dir);
    }
    std::ranges::sort(names);
    std::string out;
    for (const std::string& name : names) out += (out.empty() ? "" : ",") + name;
    return out;
}

bool exists(const char* path) {
    return path != nullptr && ::access(path, F_OK) == 0;
}

void record_start(startup::host::StartupHost&, startup::StartRequest request) {
    std::string text;
    for (const std::string& arg : raw_args) text += "arg=" + encoded(arg) + "\n";
    for (const char* name : {"VK_LOADER_DRIVERS_SELECT", "VK_LOADER_DRIVERS_DISABLE", "__EGL_VENDOR_LIBRARY_FILENAMES",
                             "QUILLON_SETTINGS_PATH", "QUILLON_LOGS_DIR"}) {
        if (const char* value = variable(name)) text += std::string("env.") + name + "=" + value + "\n";
    }
    if (const char* settings = variable("QUILLON_SETTINGS_PATH"))
        text += "settings_folder=" + folder_entries(std::filesystem::path(settings).parent_path()) + "\n";
    text += std::string("debug=") + (settings::logging::debug_logging() ? "1" : "0") + "\n";
    std::string marks;
    for (const startup::perf::PerfMark& mark : startup::perf::perf_marks())
        marks += (marks.empty() ? "" : ",") + std::string(mark.name);
    text += "marks=" + marks + "\n";
    for (const auto& folder : request.window_plans) text += "window=" + encoded(folder.native()) + "\n";
    for (const auto& item : request.reveal) text += "reveal=" + encoded(item) + "\n";
    text += std::string("service=") + (request.service ? "1" : "0") + "\n";
    if (variable("ENTRY_PROBE_PIPE") != nullptr) {
        // A write to a pipe whose reader is gone, as to a helper that closed its input.
        int ends[2];
        if (::pipe(ends) == 0) {
            ::close(ends[0]);
            const bool failed = ::write(ends[1], "x", 1) < 0 && errno == EPIPE;
            ::close(ends[1]);
            text += std::string("pipe=") + (failed ? "EPIPE" : "other") + "\n";
        }
    }
    if (auto slot = window::take_startup_slot()) {
        text += "start=" + encoded(slot->start_folder.value_or("").native()) + "\n";
        text += std::string("session=") + (slot->session ? "yes" : "no") + "\n";
        const auto state = slot->state_document.get();
        text += std::string("state=") + (state ? "yes" : "no") + "\n";
    } else {
        text += "slot=empty\n";
    }
    text += "handover\n";
    append(text);

    if (const char* exit_with = variable("ENTRY_PROBE_EXIT")) {
        if (std::string_view(exit_with) == "signal") ::kill(::getpid(), SIGKILL);
        std::_Exit(std::atoi(exit_with));
    }
    const char* release = variable("ENTRY_PROBE_RELEASE");
    const char* stop = variable("ENTRY_PROBE_STOP");
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (release != nullptr && !exists(release) && std::chrono::steady_clock::now() < give_up)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    while (stop != nullptr && !exists(stop) && std::chrono::steady_clock::now() < give_up) {
        if (auto open = request.open_requests.receive_for(std::chrono::milliseconds(20))) {
            append("request=" + open->text() + "\n");
            // Recorded is handled: the caller on the bus hears yes.
            if (open->acknowledgement) open->acknowledgement();
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) raw_args.emplace_back(argv[i]);
    startup::WindowModeOptions options;
    if (const char* drm = variable("ENTRY_PROBE_DRM")) options.drm_folder = drm;
    if (const char* egl = variable("ENTRY_PROBE_MESA_EGL")) options.mesa_egl_file = egl;
    options.run_app = record_start;
    startup::quillon_main(argc, argv, window::hosts::startup_host(), options);
}
