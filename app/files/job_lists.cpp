/*
 * Decides which jobs may run at once by the drives they touch, and gives the rest of the program
 * uniform access to a job's stop, pause and progress state. Paths become drive keys, a waiting
 * job's keys sit in lists.queue, and admission moves them to lists.claims until release_job_drives
 * drops them and admits again. The lists carry no lock here, whereas stop and pause reach running
 * work through atomics and a mutex.
 */
#include "app/files/job_lists.h"

#include <sys/stat.h>

#include <algorithm>
#include <set>

#include <fmt/core.h>

#include "core/utf8.h"

namespace quillon::app::files {
namespace {

// The path without its last component; none when it ends in no component to drop (the
// root, or nothing at all). A trailing separator ends in no component of its own.
std::optional<std::filesystem::path> parent_step(std::filesystem::path path) {
    // A trailing separator is dropped first: /a/b/ becomes /a/b and yields /a. The root and a bare
    // relative name such as "a" yield none, which ends the climb in drive_keys_for_paths.
    if (path.filename().empty() && path.has_relative_path()) path = path.parent_path();
    if (path.filename().empty() || !path.has_parent_path()) return std::nullopt;
    return path.parent_path();
}

// Sorting comes first because std::unique drops only equal neighbours.
void sort_unique(std::vector<std::string>& keys) {
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
}

bool any_taken(const std::vector<std::string>& keys, const std::set<std::string, std::less<>>& taken) {
    return std::any_of(keys.begin(), keys.end(), [&](const std::string& key) { return taken.contains(key); });
}

}  // namespace

// Returns a reference, so the case where the other kind is held needs an object that outlives the
// call: a static empty pointer.
const std::shared_ptr<StopFlag>& JobEntryControl::flag() const {
    static const std::shared_ptr<StopFlag> none;
    if (auto* f = std::get_if<std::shared_ptr<StopFlag>>(&value_)) return *f;
    return none;
}

const std::shared_ptr<fs::JobControl>& JobEntryControl::run() const {
    static const std::shared_ptr<fs::JobControl> none;
    if (auto* r = std::get_if<std::shared_ptr<fs::JobControl>>(&value_)) return *r;
    return none;
}

// A control without a flag must hold a run, since run() is dereferenced unchecked here and in
// stop.
bool JobEntryControl::is_stopping() const {
    if (const auto& f = flag()) return f->load();
    return run()->stopped.load();
}

// A job controlled by a plain flag has no pause state and always answers false.
bool JobEntryControl::is_paused() const {
    const auto& r = run();
    return r && r->paused.load();
}

void JobEntryControl::stop() const {
    if (const auto& f = flag()) {
        f->store(true);
        return;
    }
    fs::JobControl& control = *run();
    // The flag changes under the mutex so that a worker checking it under the same lock before
    // waiting on changed cannot miss the wake-up. This also wakes a paused job, so that it can see
    // the stop.
    std::lock_guard lock(control.mutex);
    control.stopped = true;
    control.changed.notify_all();
}

void JobEntryControl::toggle_pause() const {
    const auto& r = run();
    if (!r) return;
    std::lock_guard lock(r->mutex);
    r->paused = !r->paused.load();
    r->changed.notify_all();
}

// The first source that is set wins, and with none the answer is 0. Done and total are loaded
// separately, so a pair read while work goes on may come from slightly different moments.
std::uint64_t ProgressSource::done() const {
    if (progress_) return progress_->done_bytes.load();
    if (done_at_) return done_at_->load();
    return counters_ ? counters_->done.load() : 0;
}

std::uint64_t ProgressSource::total() const {
    if (progress_) return progress_->total_bytes.load();
    if (total_at_) return total_at_->load();
    return counters_ ? counters_->total.load() : 0;
}

std::string problem_record(const Problem& problem) {
    return fmt::format("Problem {{ path: \"{}\", message: \"{}\" }}", lossy_utf8(problem.path.native()),
                       problem.reason);
}

// Uses lstat, so a symbolic link answers with the device holding the link, not its target. Any
// failure gives none, which sends drive_keys_for_paths up to the parent.
std::optional<dev_t> lstat_device(const std::filesystem::path& path) {
    struct stat info {};
    if (path.empty() || ::lstat(path.c_str(), &info) != 0) return std::nullopt;
    return info.st_dev;
}

// Climbs from each path to the nearest ancestor with a device, so a destination not yet created
// still counts. If /mnt/usb/new is missing and /mnt/usb is on device 2049, the key is "vol:2049".
// A path with no answer at any level adds no key.
std::vector<std::string> drive_keys_for_paths(const std::vector<std::filesystem::path>& paths,
                                              const DeviceOf& device_of) {
    std::vector<std::string> keys;
    for (const std::filesystem::path& start : paths) {
        std::filesystem::path path = start;
        while (true) {
            if (auto device = device_of(path)) {
                keys.push_back(fmt::format("vol:{}", static_cast<std::uint64_t>(*device)));
                break;
            }
            auto parent = parent_step(path);
            if (!parent) break;
            path = std::move(*parent);
        }
    }
    sort_unique(keys);
    return keys;
}

// Goes through the queue in order, and a blocked job reserves its drives too, so later jobs cannot
// overtake it. With A claimed and jobs 1 {A,B}, 2 {B}, 3 {C} waiting, 1 and 2 stay and 3 starts.
std::vector<std::uint64_t> admit_waiting_jobs(JobLists& lists) {
    std::set<std::string, std::less<>> taken;
    for (const DriveClaim& claim : lists.claims) taken.insert(claim.keys.begin(), claim.keys.end());
    std::vector<std::uint64_t> started;
    std::deque<DriveClaim> stays;
    for (DriveClaim& claim : lists.queue) {
        // Tested before the job's own keys are added, or it would block itself. A job without keys
        // is never blocked.
        const bool blocked = !claim.keys.empty() && !taken.empty() && any_taken(claim.keys, taken);
        taken.insert(claim.keys.begin(), claim.keys.end());
        if (blocked) {
            stays.push_back(std::move(claim));
        } else {
            started.push_back(claim.id);
            lists.claims.push_back(std::move(claim));
        }
    }
    lists.queue = std::move(stays);
    return started;
}

// Admits waiting jobs even when no claim had this id, and returns the ids now admitted.
std::vector<std::uint64_t> release_job_drives(JobLists& lists, std::uint64_t id) {
    std::erase_if(lists.claims, [&](const DriveClaim& claim) { return claim.id == id; });
    return admit_waiting_jobs(lists);
}

// Swaps with one neighbour; an unknown id or a job already at that end changes nothing. Nothing is
// admitted here: the new order counts at the next admission.
void move_waiting_job(JobLists& lists, std::uint64_t id, bool up) {
    auto at = std::find_if(lists.queue.begin(), lists.queue.end(), [&](const DriveClaim& c) { return c.id == id; });
    if (at == lists.queue.end()) return;
    const auto index = static_cast<std::size_t>(at - lists.queue.begin());
    if (up && index == 0) return;
    if (!up && index + 1 >= lists.queue.size()) return;
    std::swap(lists.queue[index], lists.queue[up ? index - 1 : index + 1]);
}

std::vector<const JobEntry*> waiting_job_order(const JobLists& lists) {
    std::vector<const JobEntry*> order;
    for (const JobEntry& entry : lists.waiting) order.push_back(&entry);
    auto position = [&](const JobEntry* entry) {
        // Places run from 1 to the queue's size, so a job missing from the queue sorts after all
        // queued ones. The stable sort keeps such jobs in their listed order.
        return queue_place(lists, entry->id).value_or(lists.queue.size() + 1);
    };
    std::stable_sort(order.begin(), order.end(),
                     [&](const JobEntry* a, const JobEntry* b) { return position(a) < position(b); });
    return order;
}

// Places count from 1, so the head of the queue is 1.
std::optional<std::size_t> queue_place(const JobLists& lists, std::uint64_t id) {
    for (std::size_t i = 0; i < lists.queue.size(); ++i)
        if (lists.queue[i].id == id) return i + 1;
    return std::nullopt;
}

// The pointer refers to the entry inside the list and must not be kept once the list changes.
const JobEntry* find_running(const JobLists& lists, std::uint64_t id) {
    for (const JobEntry& entry : lists.running)
        if (entry.id == id) return &entry;
    return nullptr;
}

const JobEntry* find_waiting(const JobLists& lists, std::uint64_t id) {
    for (const JobEntry& entry : lists.waiting)
        if (entry.id == id) return &entry;
    return nullptr;
}

}  // namespace quillon::app::files
