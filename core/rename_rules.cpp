/*
 * Turns a batch-rename rule and a list of items into one preview row per item, holding the name it
 * would get and what stands in the way of it. expand_rename_template numbers the items first if
 * the rule is a Format rule, then takes each name through split, transform, clean-up, reassembly
 * and checks. The result goes into a Draft beside its normalised old name, because collisions can
 * only be judged once every draft exists. settle_collisions then turns clashing renames into
 * problems, and the totals are counted last from the settled statuses. No state outlives a call.
 */
#include "core/rename_rules.h"

#include <absl/container/flat_hash_map.h>
#include <fmt/format.h>

#include <algorithm>
#include <limits>
#include <utility>

#include "core/unicode.h"
#include "core/utf8.h"

namespace quillon {

namespace {

// Counted in UTF-8 bytes, not characters: 128 two-byte letters make 256 bytes and are already one
// too many.
constexpr std::size_t kMaxNameBytes = 255;
constexpr std::uint64_t kMaxCounter = std::numeric_limits<std::uint64_t>::max();

bool is_ascii(std::string_view text) {
    // The cast matters where char is signed: there a byte such as 0xC3 is negative and would pass
    // the comparison as ASCII.
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

char ascii_lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
    // The sizes are compared first because std::equal takes its length from `a` alone and would
    // read past a shorter `b`. Bytes outside A to Z must match exactly, so "JPG" equals "jpg" but
    // "É" does not equal "é".
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return ascii_lower(x) == ascii_lower(y); });
}

bool is_compression_suffix(std::string_view extension) {
    for (std::string_view known : {"z", "gz", "xz", "lz", "bz2", "zst", "lzma"})
        if (equal_ignoring_ascii_case(extension, known)) return true;
    return false;
}

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
    // Testing against the maximum minus `b` cannot wrap itself, whereas testing a + b afterwards
    // would look at a sum that has already wrapped.
    return a > kMaxCounter - b ? kMaxCounter : a + b;
}

std::uint64_t saturating_multiply(std::uint64_t a, std::uint64_t b) {
    // The zero test guards the division. With a = 3 the quotient is 6148914691236517205: a `b` of
    // that value still gives exactly the maximum, and one more saturates.
    if (a != 0 && b > kMaxCounter / a) return kMaxCounter;
    return a * b;
}

std::size_t decimal_digits(std::uint64_t value) {
    // Starts at one so that 0 takes one digit; 1000 is divided three times (100, 10, 1) and gives
    // 4.
    std::size_t digits = 1;
    while (value >= 10) {
        value /= 10;
        ++digits;
    }
    return digits;
}

// Asked both when numbering and when building the rows, so the items that get no number are
// exactly those whose names the rule leaves alone.
bool is_left_out(IncludeFilter include, bool is_folder) {
    return (include == IncludeFilter::files_only && is_folder) ||
           (include == IncludeFilter::folders_only && !is_folder);
}

// One character of a text mapped to one case on its own.
void append_cased(std::string& out, std::string_view character, bool upper) {
    // A single byte is either ASCII or an ill-formed byte. The range checks match letters only, so
    // an ill-formed byte is copied as it is.
    if (character.size() == 1) {
        const char c = character[0];
        if (upper)
            out.push_back((c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c);
        else
            out.push_back(ascii_lower(c));
        return;
    }
    out += upper ? unicode::to_upper_full(character) : unicode::to_lower_full(character);
}

// Visits each character of `text` with its code point and bytes; ill-formed bytes come
// as U+FFFD over their own bytes.
template <typename Visit>
void for_each_character(std::string_view text, Visit visit) {
    std::size_t position = 0;
    while (position < text.size()) {
        const DecodedChar decoded = decode_utf8(text, position);
        // At least one byte is consumed per step, so the loop ends even if the decoder reports a
        // length of zero.
        const std::size_t length = std::max<std::size_t>(1, decoded.length);
        visit(decoded.code_point, text.substr(position, length));
        position += length;
    }
}

// The custom pattern with its tokens filled in. One pass over the pattern, so a name or
// folder name that itself contains "{n}" or "{date}" is written as it is.
std::string fill_pattern(std::string_view pattern, std::string_view name, std::string_view counter,
                         std::string_view date, std::string_view folder) {
    const std::pair<std::string_view, std::string_view> tokens[] = {
        {"{name}", name}, {"{n}", counter}, {"{date}", date}, {"{folder}", folder}};
    std::string out;
    std::size_t position = 0;
    while (position < pattern.size()) {
        // Text up to the next brace is copied in one piece. Filled-in values go straight to `out`
        // and are not searched again.
        const std::size_t brace = pattern.find('{', position);
        if (brace == std::string_view::npos) break;
        out.append(pattern.substr(position, brace - position));
        position = brace + 1;
        bool filled = false;
        for (const auto& [token, value] : tokens) {
            if (pattern.substr(brace).starts_with(token)) {
                out.append(value);
                position = brace + token.size();
                filled = true;
                break;
            }
        }
        // A brace that opens no token is kept, and the scan resumes right after it, so a token may
        // follow at once: "{{n}" with counter 7 gives "{7".
        if (!filled) out.push_back('{');
    }
    // The tail after the last brace, or the whole pattern when it has none.
    out.append(pattern.substr(std::min(position, pattern.size())));
    return out;
}

// Every field is zero-padded, so 7 May 2024 is "20240507" when compact and "2024-05-07" when
// dashed. A value outside the enumerators is written dashed too.
std::string date_text(const LocalStamp& stamp, DateStyle style) {
    switch (style) {
        case DateStyle::compact:
            return fmt::format("{:04}{:02}{:02}", stamp.year, stamp.month, stamp.day);
        case DateStyle::dashed_with_time:
            return fmt::format("{:04}-{:02}-{:02} {:02}.{:02}", stamp.year, stamp.month, stamp.day, stamp.hour,
                               stamp.minute);
        case DateStyle::dashed:
            break;
    }
    return fmt::format("{:04}-{:02}-{:02}", stamp.year, stamp.month, stamp.day);
}

// The date a Format rule writes for an item, and the warnings that come with it.
struct ItemDate {
    std::string text;
    bool fallback = false;
    bool pending = false;
};

// Picks the stamp from the format's date source, with the modified date standing in where the
// wanted one is missing. If there is no stamp at all the text stays empty: a "{date}" token is
// then filled with nothing, and the built-up form skips the part along with its separator.
ItemDate item_date(const RenameItem& item, const RenameFormat& format) {
    ItemDate date;
    std::optional<LocalStamp> stamp;
    switch (format.date_source) {
        case DateSource::modified:
            stamp = item.modified;
            break;
        case DateSource::created:
            if (item.created) {
                stamp = item.created;
            } else if (item.modified) {
                stamp = item.modified;
                date.fallback = true;
            }
            break;
        case DateSource::photo_taken:
            switch (item.photo.state) {
                case PhotoDateState::found:
                    stamp = item.photo.taken;
                    break;
                case PhotoDateState::absent:
                    stamp = item.modified;
                    // Without a modified date nothing stands in, so there is no fallback to warn
                    // of.
                    date.fallback = item.modified.has_value();
                    break;
                case PhotoDateState::unknown:
                case PhotoDateState::reading:
                    stamp = item.modified;
                    // Set even when the item has no modified date, since the name may still change
                    // once the photo date is known.
                    date.pending = true;
                    break;
            }
            break;
    }
    if (stamp) date.text = date_text(*stamp, format.date_style);
    return date;
}

bool format_uses_date(const RenameFormat& format) {
    // A custom pattern decides alone; `content` counts only when the pattern is empty.
    if (!format.pattern.empty()) return format.pattern.find("{date}") != std::string::npos;
    return format.content != FormatContent::counter;
}

// The numbers of a Format rule, one per item (absent for items left out), and the width
// they are written in.
struct Counters {
    std::vector<std::optional<std::uint64_t>> numbers;
    std::size_t digits = 1;
};

// Each included item gets start + step × (included items before it), so start 10 and step 5 give
// 10, 15, 20. With restart_per_folder the count is kept per folder index, which also works when
// the folders are interleaved. Overflow stops at the largest 64-bit value instead of wrapping back
// to small numbers.
Counters number_items(const RenameFormat& format, IncludeFilter include, std::span<const RenameItem> items) {
    Counters counters;
    counters.numbers.resize(items.size());
    absl::flat_hash_map<std::uint64_t, std::uint64_t> numbered_per_folder;
    std::uint64_t numbered = 0;
    std::optional<std::uint64_t> largest;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (is_left_out(include, items[i].is_folder)) continue;
        // A reference, so that ++earlier advances the right count. It must not be kept across
        // iterations: the next map lookup may rehash and move the entry.
        std::uint64_t& earlier = format.restart_per_folder ? numbered_per_folder[items[i].folder] : numbered;
        const std::uint64_t number = saturating_add(format.start, saturating_multiply(format.step, earlier));
        ++earlier;
        counters.numbers[i] = number;
        largest = std::max(largest.value_or(0), number);
    }
    // The automatic width comes from the largest number of the whole batch, even when numbering
    // restarts per folder, so all counters line up: 1 to 120 are written "001" to "120".
    if (format.digits)
        counters.digits = *format.digits;
    else
        counters.digits = largest ? decimal_digits(*largest) : 1;
    return counters;
}

// `digits` is a minimum width: 7 in three digits is "007", while 1234 stays "1234".
std::string counter_text(std::uint64_t number, std::size_t digits) {
    return fmt::format("{:0{}}", number, digits);
}

// The changed span of `new_name` against `old_name`, on character boundaries of both.
std::pair<std::size_t, std::size_t> changed_span(std::string_view new_name, std::string_view old_name) {
    // UTF-8 continuation bytes have the form 10xxxxxx. Two different characters can share their
    // first bytes, so the plain byte comparison may stop inside one and has to be moved back.
    const auto is_continuation = [](char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; };
    const std::size_t shortest = std::min(new_name.size(), old_name.size());
    std::size_t prefix = 0;
    while (prefix < shortest && new_name[prefix] == old_name[prefix]) ++prefix;
    while (prefix > 0 && prefix < new_name.size() && is_continuation(new_name[prefix])) --prefix;
    // The suffix may only use bytes the prefix has not claimed. From "aab" to "ab" the prefix
    // takes "a" and the suffix "b", which leaves the empty span {1, 1}; from "photo_1.jpg" to
    // "photo_12.jpg" the span is {7, 8}, the added "2".
    const std::size_t rest = std::min(new_name.size(), old_name.size()) - prefix;
    std::size_t suffix = 0;
    while (suffix < rest && new_name[new_name.size() - 1 - suffix] == old_name[old_name.size() - 1 - suffix]) ++suffix;
    while (suffix > 0 && is_continuation(new_name[new_name.size() - suffix])) --suffix;
    return {prefix, new_name.size() - suffix};
}

// The transform of the rule's mode on one target.
std::string transform_target(const RenameRules& rules, std::string_view target, std::size_t position,
                             const RenameItem& item, const Counters& counters, ItemDate& date) {
    // Each branch returns only the new text of the target; clean-up and reassembly are the
    // caller's. `date` is written by the Format branch alone and carries its warnings back to the
    // caller.
    return std::visit(
        [&](const auto& mode) -> std::string {
            using Mode = std::decay_t<decltype(mode)>;
            if constexpr (std::is_same_v<Mode, RenameReplace>) {
                if (!rules.pattern) return std::string(target);
                // The regex flag doubles as expand_groups, so "$1" is plain text in a literal
                // search.
                return rules.pattern->replace(target, mode.occurrence, mode.replace_with, mode.regex);
            } else if constexpr (std::is_same_v<Mode, RenameAdd>) {
                std::uint64_t characters = 0;
                for_each_character(target, [&](char32_t, std::string_view) { ++characters; });
                std::uint64_t at = 0;
                switch (mode.position) {
                    case AddPosition::before_name:
                        at = 0;
                        break;
                    case AddPosition::after_name:
                        at = characters;
                        break;
                    case AddPosition::at_index:
                        // The comparison comes before the unsigned subtraction, which would wrap
                        // for an index beyond the start. In "photo", index 2 from the end gives 5
                        // - 2 = 3 and inserts between "pho" and "to"; index 9 inserts at the
                        // front.
                        at = mode.from_end ? (mode.index > characters ? 0 : characters - mode.index)
                                           : std::min(mode.index, characters);
                        break;
                }
                // Turns the character position into a byte offset, so the insertion never lands
                // inside a multi-byte character.
                const std::size_t offset = unicode::first_scalars(target, static_cast<std::size_t>(at)).size();
                std::string out(target.substr(0, offset));
                out += mode.text;
                out += target.substr(offset);
                return out;
            } else if constexpr (std::is_same_v<Mode, RenameFormat>) {
                // Looked up only when the date is written; otherwise a rule without dates would
                // raise date warnings.
                if (format_uses_date(mode)) date = item_date(item, mode);
                const std::optional<std::uint64_t> number = counters.numbers[position];
                const std::string counter = number ? counter_text(*number, counters.digits) : std::string();
                // A custom pattern replaces the built-up form entirely: text, separator and
                // content are then ignored.
                if (!mode.pattern.empty()) {
                    return fill_pattern(mode.pattern, target, counter, date.text, item.folder_name);
                }
                // The parts in writing order, the date before the counter. Text "Trip", separator
                // "_" and counter "001" give "Trip_2024-05-07_001", and "Trip_001" if the item has
                // no date, because empty parts bring no separator.
                std::vector<std::string_view> parts;
                if (!mode.text_last) parts.push_back(mode.text);
                if (mode.content != FormatContent::counter) parts.push_back(date.text);
                if (mode.content != FormatContent::date) parts.push_back(counter);
                if (mode.text_last) parts.push_back(mode.text);
                std::string out;
                for (std::string_view part : parts) {
                    if (part.empty()) continue;
                    if (!out.empty()) out += mode.separator;
                    out += part;
                }
                return out;
            } else {
                // Indexed by the place in the whole batch, so an item that is left out still uses
                // up its entry, unlike a counter number. Items past the end of the list keep their
                // target.
                if (position < mode.names.size()) return mode.names[position];
                return std::string(target);
            }
        },
        rules.mode);
}

std::string apply_spaces(std::string text, SpaceStyle style) {
    switch (style) {
        case SpaceStyle::keep:
            break;
        case SpaceStyle::spaces_to_underscores:
            std::replace(text.begin(), text.end(), ' ', '_');
            break;
        case SpaceStyle::spaces_to_hyphens:
            std::replace(text.begin(), text.end(), ' ', '-');
            break;
        case SpaceStyle::underscores_to_spaces:
            std::replace(text.begin(), text.end(), '_', ' ');
            break;
    }
    return text;
}

// Only U+0020 runs are shortened, to one space each. A run at either end also leaves one space,
// which trimming removes.
std::string join_spaces(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text)
        if (!(c == ' ' && !out.empty() && out.back() == ' ')) out.push_back(c);
    return out;
}

// A row being worked out, with what the duplicate rounds need to know about it.
struct Draft {
    PreviewRow row;
    std::string old_name;  // NFC; empty for unreadable items
    std::string key_name;  // NFC of the new name for rows to rename
    // False keeps the row out of settle_collisions altogether: it neither claims a name nor counts
    // as a batch name.
    bool readable = true;
};

using NameKey = std::pair<std::uint64_t, std::string_view>;

// Rows to rename whose name collides with another row's or with a name already in the
// folder become problems; each round sees the names that the previous round's problems
// keep, until nothing changes.
void settle_collisions(std::vector<Draft>& drafts, std::span<const RenameItem> items,
                       std::span<const FolderNameSet> folder_names) {
    // The old names of all readable rows, including those that stay as they are. The keys view
    // strings inside `drafts`, so the vector must not grow and its names must not change while
    // this set and `claims` are in use.
    absl::flat_hash_set<NameKey> batch_names;
    for (std::size_t i = 0; i < drafts.size(); ++i)
        if (drafts[i].readable) batch_names.insert({items[i].folder, drafts[i].old_name});

    absl::flat_hash_map<NameKey, std::uint32_t> claims;
    bool changed = true;
    // Suppose a becomes b, b becomes c, and c is on disk outside the batch. Round one marks b's
    // row as taken; in round two b therefore keeps its name, and a's row becomes a duplicate;
    // round three changes nothing. Rows only ever go from rename to problem, so the loop ends.
    while (changed) {
        changed = false;
        claims.clear();
        for (std::size_t i = 0; i < drafts.size(); ++i) {
            const Draft& draft = drafts[i];
            if (!draft.readable) continue;
            const bool renames = draft.row.status.kind == RowStatus::Kind::rename;
            // Each row claims the name it would end up with: the new one if it renames, else the
            // old one. Two items swapping names claim each name once, and both pass.
            ++claims[NameKey{items[i].folder, renames ? draft.key_name : draft.old_name}];
        }
        for (std::size_t i = 0; i < drafts.size(); ++i) {
            Draft& draft = drafts[i];
            if (draft.row.status.kind != RowStatus::Kind::rename) continue;
            const std::uint64_t folder = items[i].folder;
            const NameKey key{folder, draft.key_name};
            std::optional<ProblemKind> problem;
            // The claims are not lowered during a round, so every row that wants the same name is
            // marked, not just the later ones.
            if (claims[key] > 1) {
                problem = ProblemKind::duplicate;
            } else if (!batch_names.contains(key) && folder < folder_names.size() &&
                       folder_names[folder].contains(draft.key_name)) {
                problem = ProblemKind::taken;
            }
            if (problem) {
                draft.row.status = RowStatus::problem_of(*problem);
                changed = true;
            }
        }
    }
}

}  // namespace

NameParts split_name_extension(std::string_view name, bool is_folder) {
    if (is_folder) return {name, {}};
    const std::size_t dot = name.rfind('.');
    // A dot at the very start or end separates nothing. Ruling out position 0 also keeps `dot - 1`
    // below from wrapping.
    if (dot == std::string_view::npos || dot == 0 || dot + 1 == name.size()) return {name, {}};
    std::size_t split = dot;
    if (is_compression_suffix(name.substr(dot + 1))) {
        // For "backup.tar.gz" the last dot is at 10 and the one before at 6; the three bytes
        // between them are "tar", so the split moves to 6 and gives "backup" and "tar.gz". In
        // ".tar.gz" the earlier dot is at 0, so the stem is ".tar".
        const std::size_t before = name.rfind('.', dot - 1);
        if (before != std::string_view::npos && before != 0 &&
            equal_ignoring_ascii_case(name.substr(before + 1, dot - before - 1), "tar"))
            split = before;
    }
    return {name.substr(0, split), name.substr(split + 1)};
}

std::string apply_letter_case(std::string_view text, LetterCase letter_case) {
    switch (letter_case) {
        case LetterCase::keep:
            return std::string(text);
        case LetterCase::lower:
            return unicode::to_lower_full(text);
        case LetterCase::upper:
            return unicode::to_upper_full(text);
        case LetterCase::title: {
            std::string out;
            out.reserve(text.size());
            bool word_start = true;
            for_each_character(text, [&](char32_t c, std::string_view bytes) {
                append_cased(out, bytes, word_start);
                // Letters, digits and both apostrophes continue a word; anything else, an
                // underscore included, starts a new one. "don't" becomes "Don't", "my_file"
                // becomes "My_File", and "3rd" stays "3rd" because the digit has used up the word
                // start.
                const bool joins = unicode::is_alphabetic(c) || unicode::is_numeric(c) || c == U'\'' || c == U'\u2019';
                word_start = !joins;
            });
            return out;
        }
        case LetterCase::sentence: {
            std::string out;
            out.reserve(text.size());
            bool seen_letter = false;
            for_each_character(text, [&](char32_t c, std::string_view bytes) {
                // The capital goes to the first letter, not the first character: "12 MONKEYS"
                // becomes "12 Monkeys".
                const bool first_letter = !seen_letter && unicode::is_alphabetic(c);
                seen_letter = seen_letter || first_letter;
                append_cased(out, bytes, first_letter);
            });
            return out;
        }
    }
    return std::string(text);
}

std::string normalize_unicode(std::string_view text) {
    if (is_ascii(text)) return std::string(text);
    return unicode::nfc(text);
}

bool is_valid_name(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    // The explicit length of 3 keeps the NUL in the set; built from the literal alone, the view
    // would end before it.
    return name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

RenamePreview expand_rename_template(const RenameRules& rules, std::span<const RenameItem> items,
                                     std::span<const FolderNameSet> folder_names) {
    // Stays empty for the other modes, which never read it.
    Counters counters;
    if (const auto* format = std::get_if<RenameFormat>(&rules.mode))
        counters = number_items(*format, rules.include, items);

    std::vector<Draft> drafts(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        const RenameItem& item = items[i];
        Draft& draft = drafts[i];
        PreviewRow& row = draft.row;
        if (!is_valid_utf8(item.name)) {
            draft.readable = false;
            row.new_name = lossy_utf8(item.name);
            row.status = RowStatus::problem_of(ProblemKind::unreadable);
            continue;
        }
        // Needed before the left-out check, because rows left out still claim their old name
        // against the renames. `old_parts` and `target` view this string, so it must not change
        // afterwards.
        draft.old_name = normalize_unicode(item.name);
        if (is_left_out(rules.include, item.is_folder)) {
            row.new_name = item.name;
            row.status = RowStatus::left_out();
            continue;
        }
        const NameParts old_parts = split_name_extension(draft.old_name, item.is_folder);
        std::string_view target;
        switch (rules.apply_to) {
            case ApplyScope::name:
                target = old_parts.stem;
                break;
            case ApplyScope::extension:
                target = old_parts.extension;
                break;
            case ApplyScope::name_and_extension:
                target = draft.old_name;
                break;
        }

        ItemDate date;
        // The order matters: underscores become spaces before runs are joined, so "a__b" ends as
        // "a b". Spaces already turned into underscores or hyphens are no longer seen by joining
        // or trimming.
        std::string result = transform_target(rules, target, i, item, counters, date);
        result = apply_letter_case(result, rules.letter_case);
        result = apply_spaces(std::move(result), rules.spaces);
        if (rules.join_spaces) result = join_spaces(result);
        if (rules.trim) result = std::string(unicode::trim_white_space(result));

        std::string_view stem;
        std::string_view extension;
        switch (rules.apply_to) {
            case ApplyScope::name:
                stem = result;
                extension = old_parts.extension;
                break;
            case ApplyScope::extension:
                stem = old_parts.stem;
                extension = result;
                break;
            case ApplyScope::name_and_extension: {
                // The whole name was rewritten, so it is split afresh; extension_case then acts on
                // the new extension, after letter_case has already been applied to it.
                const NameParts parts = split_name_extension(result, item.is_folder);
                stem = parts.stem;
                extension = parts.extension;
                break;
            }
        }
        std::string new_name(stem);
        // An emptied extension takes its dot along: "photo.jpg" becomes "photo", not "photo.".
        if (!extension.empty()) {
            new_name += '.';
            new_name += apply_letter_case(extension, rules.extension_case);
        }

        // Compared in NFC, so a name stored in another normal form is not reported as a change by
        // itself. The row then shows the item's own bytes.
        if (new_name == draft.old_name) {
            row.new_name = item.name;
            row.status = RowStatus::unchanged();
            continue;
        }

        std::tie(row.change_start, row.change_end) = changed_span(new_name, draft.old_name);
        const std::string_view undotted =
            std::string_view(new_name).substr(std::min(new_name.find_first_not_of('.'), new_name.size()));
        // Both tests are needed. A stem emptied before "jpg" gives ".jpg", which still has text
        // after its dot and is caught by the stem; a name of dots alone, such as "...", has a stem
        // and is caught by the second test.
        if (unicode::trim_white_space(stem).empty() || unicode::trim_white_space(undotted).empty()) {
            row.status = RowStatus::problem_of(ProblemKind::empty);
        } else if (!is_valid_name(new_name)) {
            row.status = RowStatus::problem_of(ProblemKind::invalid);
        } else if (new_name.size() > kMaxNameBytes) {
            row.status = RowStatus::problem_of(ProblemKind::too_long);
        } else {
            RenameWarnings warnings;
            warnings.hidden = new_name.starts_with('.') && !draft.old_name.starts_with('.');
            // The finished name is split again because a new stem can shift the boundary: "a.gz"
            // with the stem changed to "a.tar" now has the extension "tar.gz". Folders have no
            // extension to lose.
            warnings.extension_changes =
                !item.is_folder &&
                !equal_ignoring_ascii_case(split_name_extension(new_name, false).extension, old_parts.extension);
            warnings.date_fallback = date.fallback;
            warnings.date_pending = date.pending;
            row.status = RowStatus::rename(warnings);
            // Normalised again because joining texts can put a combining mark after a base letter,
            // and the collision keys must be in one form to compare equal.
            draft.key_name = normalize_unicode(new_name);
        }
        row.new_name = std::move(new_name);
    }

    // Must run before the counting, since it still turns renames into problems.
    settle_collisions(drafts, items, folder_names);

    RenamePreview preview;
    preview.rows.reserve(drafts.size());
    for (Draft& draft : drafts) {
        switch (draft.row.status.kind) {
            case RowStatus::Kind::rename:
                ++preview.to_rename;
                // A subset of to_rename; the other three totals add up to the number of rows.
                if (draft.row.status.warnings.any()) ++preview.with_warnings;
                break;
            case RowStatus::Kind::unchanged:
            case RowStatus::Kind::left_out:
                ++preview.unchanged;
                break;
            case RowStatus::Kind::problem:
                ++preview.problems;
                break;
        }
        preview.rows.push_back(std::move(draft.row));
    }
    return preview;
}

}  // namespace quillon
