// Batch-rename patterns and templates: a find pattern (literal or regular expression), a
// replacement with group references, the add, format and name-list rules, and the names of
// the batch are all typed or picked by the user; none may crash the preview.
#include <cstdint>
#include <string>
#include <vector>

#include "core/rename_pattern.h"
#include "core/rename_rules.h"
#include "fuzz/fuzz_input.h"

using quillon::fuzz::FuzzInput;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput input(data, size);
    quillon::RenameRules rules;
    // One byte carries three choices: its low two bits pick the mode, 0x10 and 0x20 the two flags.
    // 0x31 joins spaces, trims and takes the add rule. The order of all reads here is the layout
    // of a corpus file, so a new read in between shifts the meaning of the bytes after it.
    const std::uint8_t shape = input.byte();
    rules.join_spaces = shape & 0x10;
    rules.trim = shape & 0x20;
    // below() bounds each number before its cast, here to 0 to 3, and gives 0 once the input is
    // used up.
    rules.spaces = static_cast<quillon::SpaceStyle>(input.below(4));
    rules.apply_to = static_cast<quillon::ApplyScope>(input.below(3));
    rules.include = static_cast<quillon::IncludeFilter>(input.below(3));
    rules.letter_case = static_cast<quillon::LetterCase>(input.below(5));
    rules.extension_case = static_cast<quillon::LetterCase>(input.below(5));
    switch (shape % 4) {
        case 0: {
            quillon::RenameReplace replace;
            replace.regex = input.flag();
            replace.match_case = input.flag();
            replace.occurrence = static_cast<quillon::Occurrence>(input.below(3));
            replace.find = std::string(input.text());
            replace.replace_with = std::string(input.text());
            auto compiled = quillon::RenamePattern::compile(replace.find, replace.regex, replace.match_case);
            // A pattern must be present at both levels before it is stored and tried on a text.
            // Otherwise rules.pattern is left as it was, and the preview still runs in replace
            // mode.
            if (compiled && *compiled) {
                rules.pattern = **compiled;
                (void)rules.pattern->replace(input.text(), replace.occurrence, replace.replace_with, replace.regex);
            }
            // Moved only here, because the trial above still reads the fields of replace.
            rules.mode = std::move(replace);
            break;
        }
        case 1: {
            quillon::RenameAdd add;
            add.position = static_cast<quillon::AddPosition>(input.below(3));
            // Any value from 0 to 255, so the position may lie far beyond the end of a short name.
            add.index = input.byte();
            add.from_end = input.flag();
            add.text = std::string(input.text());
            rules.mode = std::move(add);
            break;
        }
        case 2: {
            quillon::RenameFormat format;
            const std::uint8_t digits = input.byte();
            // Bytes from 200 up leave digits at its default; the others give 0 to 39, so 85 gives
            // 5.
            if (digits < 200) format.digits = digits % 40;
            // The counter's start and step as the fields hold them: any 64-bit number.
            for (int i = 0; i < 8; ++i) format.start = format.start << 8 | input.byte();
            // Eight bytes, highest first, push out whatever the field held before: seven zero
            // bytes and then 5 give a step of 5.
            for (int i = 0; i < 8; ++i) format.step = format.step << 8 | input.byte();
            format.text_last = input.flag();
            format.restart_per_folder = input.flag();
            format.content = static_cast<quillon::FormatContent>(input.below(3));
            format.date_source = static_cast<quillon::DateSource>(input.below(3));
            format.date_style = static_cast<quillon::DateStyle>(input.below(3));
            format.text = std::string(input.text());
            format.separator = std::string(input.text());
            format.pattern = std::string(input.text());
            rules.mode = std::move(format);
            break;
        }
        default: {
            quillon::RenameNames names;
            // Zero to seven names, read independently of the number of items below, so the list
            // may be shorter or longer than the batch.
            const std::size_t count = input.below(8);
            for (std::size_t i = 0; i < count; ++i) names.names.emplace_back(input.text());
            rules.mode = std::move(names);
            break;
        }
    }

    std::vector<quillon::RenameItem> items;
    // Each round takes at least one byte while any is left, so the loop ends even without the
    // limit of 16.
    while (!input.empty() && items.size() < 16) {
        quillon::RenameItem item;
        item.is_folder = input.flag();
        item.folder = input.below(3);
        if (input.flag()) item.size = input.byte();
        // The braces evaluate left to right, which fixes the order of the bytes: year, month, day,
        // hour, minute. A year byte of 62 gives 2024, and days stop at 28 so that every month has
        // them.
        if (input.flag())
            // As the caller converts a file time: always a real calendar point.
            item.modified = quillon::LocalStamp{1900 + input.byte() * 2, static_cast<std::uint8_t>(1 + input.below(12)),
                                                static_cast<std::uint8_t>(1 + input.below(28)),
                                                static_cast<std::uint8_t>(input.below(24)),
                                                static_cast<std::uint8_t>(input.below(60))};
        item.name = std::string(input.text());
        item.folder_name = "folder";
        items.push_back(std::move(item));
    }
    std::vector<quillon::FolderNameSet> folders(2);
    // The first item's own name goes into set 0, so the preview also meets a name that is already
    // there.
    if (!items.empty()) folders[0].insert(items.front().name);
    const auto preview = quillon::expand_rename_template(rules, items, folders);
    // One row per item must come back, also for an empty batch, which gives none.
    QUILLON_FUZZ_CHECK(preview.rows.size() == items.size());
    return 0;
}
