// Starts and stops folder scans and knowledge indexers over a tree many times, then
// exits while several scans of one big folder (one reading, the others waiting for its
// claim) and an indexer are still at work, so that the process runs its exit handlers
// beside their threads. A sanitizer build reports any of them touching what those
// handlers destroyed.
//
//   exit_stress_child TREE BIG_FOLDER STORE ROUNDS
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/log.h"
#include "fs/scan.h"
#include "lumenforge-core/lf-kb/indexer.h"

namespace {

namespace stdfs = std::filesystem;

// Lets every record through and drops it, so the threads' log calls run in full.
class DroppingSink : public quillon::log::Sink {
public:
    bool enabled(quillon::log::Level, std::string_view) const override { return true; }
    void write(const quillon::log::Record& record) override { written_ += record.message.size(); }
    void flush() override {}

private:
    std::size_t written_ = 0;
};

lumenforge::kb::TextExtractor plain_text() {
    return [](const stdfs::path& path, std::size_t budget) -> std::expected<std::string, std::string> {
        std::ifstream in(path, std::ios::binary);
        if (!in) return std::unexpected("cannot open");
        std::string text(budget, '\0');
        in.read(text.data(), static_cast<std::streamsize>(budget));
        text.resize(static_cast<std::size_t>(in.gcount()));
        return text;
    };
}

std::shared_ptr<lumenforge::kb::KnowledgeIndexer> start_indexer(const stdfs::path& tree, const stdfs::path& store) {
    auto index = lumenforge::kb::make_knowledge_index({});
    index->walk_settings = {};
    auto indexer = lumenforge::kb::spawn_knowledge_indexer(store, index, plain_text());
    indexer->start({tree});
    return indexer;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5) return 2;
    const stdfs::path tree = argv[1];
    const stdfs::path big = argv[2];
    const stdfs::path store = argv[3];
    const int rounds = std::atoi(argv[4]);
    quillon::log::install_log_sink(std::make_unique<DroppingSink>());
    quillon::log::set_max_level(quillon::log::Level::Trace);

    for (int round = 0; round < rounds; ++round) {
        {
            quillon::fs::ScanHandle scan = quillon::fs::spawn_scan_threads(tree, static_cast<std::uint64_t>(round));
            quillon::fs::ScanHandle again = quillon::fs::spawn_scan_threads(tree, static_cast<std::uint64_t>(round));
            if (round % 2 == 0) (void)scan.receiver.receive();
        }
        auto indexer = start_indexer(tree, store);
        // A change under a watched root starts the indexer's delayed wake.
        std::ofstream(tree / "changed.txt") << "round " << round << "\n";
        // Stopped by hand on some rounds, by the drop of its handle on the others.
        if (round % 3 == 0) indexer->stop();
    }

    // Still at work when the exit handlers run: a reader of the big folder with others
    // waiting for its claim, an indexer in its pass and its delayed wake.
    std::vector<quillon::fs::ScanHandle> scans;
    for (int i = 0; i < 3; ++i) scans.push_back(quillon::fs::spawn_scan_threads(big, static_cast<std::uint64_t>(i)));
    auto indexer = start_indexer(tree, store);
    std::ofstream(tree / "changed.txt") << "last\n";
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::exit(0);
}
