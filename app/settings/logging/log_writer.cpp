#include "app/settings/logging/log_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

#include <fmt/format.h>

#include "core/sys/environment.h"
#include "core/sys/thread.h"
#include "core/sys/unique_fd.h"

namespace quillon::app::settings::logging {
namespace {

namespace stdfs = std::filesystem;

constexpr const char* current_name = "quillon.log";

stdfs::path older_log(const stdfs::path& folder, int number) {
    return folder / fmt::format("quillon.{}.log", number);
}

int open_log_file(const stdfs::path& folder) {
    return ::open((folder / current_name).c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
}

// Writes as much of `bytes` as the file takes; answers how many bytes went out.
std::size_t write_some(int fd, std::string_view bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}

// The open file with its output buffer. Bytes that could not be written stay in the
// buffer and are tried again at the next flush.
class LogFile {
public:
    explicit LogFile(int fd) : fd_(fd) { buffer_.reserve(log_buffer_size); }
    ~LogFile() { flush(); }
    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;

    bool flush() {
        const std::size_t done = write_some(fd_.get(), buffer_);
        buffer_.erase(0, done);
        return buffer_.empty();
    }

    // Takes the line and its line feed; false when some of it was lost.
    bool append_line(std::string_view line) {
        const std::size_t total = line.size() + 1;
        if (buffer_.size() + total > log_buffer_size && !flush()) return false;
        if (total >= log_buffer_size) {
            std::string whole;
            whole.reserve(total);
            whole.append(line);
            whole += '\n';
            return write_some(fd_.get(), whole) == whole.size();
        }
        buffer_.append(line);
        buffer_ += '\n';
        return true;
    }

    std::uint64_t current_size() const {
        struct stat st {};
        return ::fstat(fd_.get(), &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
    }

private:
    UniqueFd fd_;
    std::string buffer_;
};

class Writer {
public:
    Writer(int fd, stdfs::path folder) : file_(std::make_unique<LogFile>(fd)), folder_(std::move(folder)) {
        size_ = file_->current_size();
    }

    void handle(LogMessage& message) {
        if (auto* flush = std::get_if<LogFlush>(&message)) {
            file_->flush();
            (void)flush->reply.try_send(std::monostate{});
            return;
        }
        const std::string& line = std::get<std::string>(message);
        if (size_ > 0 && size_ + line.size() + 1 > log_size_limit) rotate();
        if (file_->append_line(line)) size_ += line.size() + 1;
    }

    void flush() { file_->flush(); }

private:
    void rotate() {
        file_->flush();
        // After a rotation that renamed the open file but could not open a new one, the
        // file in use is quillon.1.log: moving the older files again would push it on
        // towards removal while it is still being written, so only a new current file
        // is attempted.
        if (!renamed_away_) {
            std::error_code ignored;
            stdfs::remove(older_log(folder_, 3), ignored);
            stdfs::rename(older_log(folder_, 2), older_log(folder_, 3), ignored);
            stdfs::rename(older_log(folder_, 1), older_log(folder_, 2), ignored);
            std::error_code failed;
            stdfs::rename(folder_ / current_name, older_log(folder_, 1), failed);
            if (failed) return;
            renamed_away_ = true;
        }
        std::error_code ignored;
        stdfs::create_directories(folder_, ignored);
        const int fd = open_log_file(folder_);
        if (fd < 0) return;
        // The old file's destructor tries its unwritten rest once more, then closes it.
        file_ = std::make_unique<LogFile>(fd);
        size_ = 0;
        renamed_away_ = false;
    }

    std::unique_ptr<LogFile> file_;
    stdfs::path folder_;
    std::uint64_t size_ = 0;
    bool renamed_away_ = false;
};

}  // namespace

std::optional<std::filesystem::path> logs_dir_from(const std::optional<std::string>& quillon_logs_dir,
                                                   const std::optional<std::string>& xdg_state_home,
                                                   const std::optional<std::string>& home) {
    if (quillon_logs_dir && !quillon_logs_dir->empty()) return stdfs::path(*quillon_logs_dir);
    stdfs::path state;
    if (xdg_state_home && xdg_state_home->starts_with('/')) {
        state = *xdg_state_home;
    } else if (home) {
        state = stdfs::path(*home) / ".local/state";
    } else {
        return std::nullopt;
    }
    return state / "quillon" / "logs";
}

std::optional<std::filesystem::path> logs_dir() {
    return logs_dir_from(env_value("QUILLON_LOGS_DIR"), env_value("XDG_STATE_HOME"), home_folder());
}

std::optional<LogWriterStart> start_log_writer_in(const std::filesystem::path& folder) {
    auto unavailable = [&](const std::error_code& error) -> std::optional<LogWriterStart> {
        std::fprintf(stderr, "log file unavailable in %s: %s\n", folder.c_str(), error.message().c_str());
        return std::nullopt;
    };
    std::error_code error;
    stdfs::create_directories(folder, error);
    if (error) return unavailable(error);
    const int fd = open_log_file(folder);
    if (fd < 0) return unavailable(std::error_code(errno, std::generic_category()));
    // A relative folder means the current folder at start; later rotations must not
    // follow the program into another current folder.
    const stdfs::path settled = stdfs::absolute(folder, error);
    const stdfs::path& in_use = error ? folder : settled;

    auto [sender, receiver] = make_channel<LogMessage>(log_queue_capacity);
    auto thread = try_spawn_named_thread(
        "quillon-log", [receiver = std::move(receiver), file = UniqueFd(fd), folder = in_use]() mutable {
            write_log_lines(std::move(receiver), file.release(), folder);
        });
    // A thread that could not start has dropped its copy of the descriptor with it.
    if (!thread) return std::nullopt;
    thread->detach();
    return LogWriterStart{std::move(sender), in_use};
}

std::optional<LogWriterStart> start_log_writer() {
    const auto folder = logs_dir();
    if (!folder) return std::nullopt;
    return start_log_writer_in(*folder);
}

void write_log_lines(Receiver<LogMessage> queue, int fd, std::filesystem::path folder) {
    Writer writer(fd, std::move(folder));
    for (;;) {
        auto item = queue.receive();
        if (!item) break;
        writer.handle(*item);
        // Drain what is queued already, so a burst goes out in few writes.
        while (auto more = queue.try_receive()) writer.handle(*more);
        writer.flush();
    }
    writer.flush();
}

}  // namespace quillon::app::settings::logging
