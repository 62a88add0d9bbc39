#include "linux/desktop_launch.h"

#include <algorithm>
#include <optional>

#include "linux/exec.h"
#include "linux/process.h"

namespace quillon_linux {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kDroppedCodes[] = {"%i", "%c", "%k", "%d", "%D", "%n", "%N", "%v", "%m"};
constexpr std::string_view kShells[] = {"sh", "bash", "dash", "zsh", "ksh"};

// The words of an Exec value: double quotes group (a backslash inside them takes the next
// character literally), blanks outside quotes separate, and nothing else is special.
std::vector<std::string> split_exec_words(std::string_view exec) {
    std::vector<std::string> words;
    std::string word;
    bool quoted = false;
    bool started = false;
    for (std::size_t i = 0; i < exec.size(); ++i) {
        const char c = exec[i];
        if (c == '"') {
            quoted = !quoted;
            started = true;
        } else if (c == '\\' && quoted) {
            if (i + 1 == exec.size()) break;
            word += exec[++i];
            started = true;
        } else if ((c == ' ' || c == '\t') && !quoted) {
            if (started) words.push_back(std::move(word));
            word.clear();
            started = false;
        } else {
            word += c;
            started = true;
        }
    }
    if (started) words.push_back(std::move(word));
    return words;
}

bool holds_file_code(std::string_view word) {
    return word.find("%f") != std::string_view::npos || word.find("%u") != std::string_view::npos;
}

std::string_view base_name(std::string_view program) {
    const std::size_t slash = program.rfind('/');
    return slash == std::string_view::npos ? program : program.substr(slash + 1);
}

// The index of the script word of a shell's "-c" in `words`, when the program (or the
// program that env runs) is a shell given "-c".
std::optional<std::size_t> shell_script_index(const std::vector<std::string>& words) {
    std::size_t i = 0;
    if (words.empty()) return std::nullopt;
    if (base_name(words[0]) == "env") {
        for (i = 1; i < words.size(); ++i) {
            const std::string& w = words[i];
            if (w == "--") {
                ++i;
                break;
            }
            if (w.starts_with('-')) {
                if (w == "-u" || w == "-C" || w == "--unset" || w == "--chdir") ++i;
                continue;
            }
            if (w.find('=') == std::string::npos) break;  // NAME=value assignments come before the program
        }
        if (i >= words.size()) return std::nullopt;
    }
    if (std::ranges::find(kShells, base_name(words[i])) == std::end(kShells)) return std::nullopt;

    bool takes_script = false;
    std::size_t j = i + 1;
    for (; j < words.size(); ++j) {
        const std::string& w = words[j];
        if (w == "--" || w == "-") {
            ++j;
            break;
        }
        if (w.size() < 2 || (w[0] != '-' && w[0] != '+')) break;
        if (w.starts_with("--")) {
            if (w == "--rcfile" || w == "--init-file") ++j;
            continue;
        }
        if (w[0] == '-' && w.find('c') != std::string::npos) takes_script = true;
        // "-o name" and bash's "-O name" take the next word.
        if (w.find_first_of("oO") != std::string::npos) ++j;
    }
    if (!takes_script || j >= words.size()) return std::nullopt;
    return j;
}

// A word with its percent codes resolved and `file` inserted as it is.
std::string expand_word(std::string_view word, const fs::path* file) {
    std::string out;
    for (std::size_t i = 0; i < word.size(); ++i) {
        if (word[i] != '%') {
            out += word[i];
            continue;
        }
        if (++i == word.size()) break;
        if (word[i] == 'f' || word[i] == 'u') {
            if (file != nullptr) out += file->native();
        } else if (word[i] == '%') {
            out += '%';
        }
    }
    return out;
}

enum class Quote { None, Single, Double, Comment };
enum class Nest { Top, Substitution, Backtick };

struct Frame {
    Nest nest = Nest::Top;
    Quote quote = Quote::None;
    int parens = 0;  // open "(" inside a "$(" substitution
};

std::string replace_all(std::string_view text, char from, std::string_view to) {
    std::string out;
    for (char c : text) {
        if (c == from) {
            out += to;
        } else {
            out += c;
        }
    }
    return out;
}

std::string backslash_before(std::string_view text, std::string_view specials) {
    std::string out;
    for (char c : text) {
        if (specials.find(c) != std::string_view::npos) out += '\\';
        out += c;
    }
    return out;
}

// `path` written so that a shell in `quote` reads exactly its bytes.
std::string shell_literal(std::string_view path, Quote quote) {
    switch (quote) {
        case Quote::None:
            return "'" + replace_all(path, '\'', "'\\''") + "'";
        case Quote::Single:
            return replace_all(path, '\'', "'\\''");
        case Quote::Double:
            return backslash_before(path, "$`\"\\");
        case Quote::Comment:
            // Nothing in a comment is read, as long as no line feed ends it early.
            return replace_all(path, '\n', " ");
    }
    return std::string(path);
}

bool starts_shell_word(char previous) {
    return std::string_view(" \t\n;&|()<>").find(previous) != std::string_view::npos;
}

// A shell script word with `file` inserted at each "%f" and "%u", quoted for the
// shell's state at that spot: outside quotes, inside single or double quotes, inside a
// comment, within "$(...)" and "`...`" substitutions.
std::string expand_script_word(std::string_view word, const fs::path& file) {
    // The script with its percent codes resolved, and where the file goes into it.
    std::string script;
    std::vector<std::size_t> spots;
    for (std::size_t i = 0; i < word.size(); ++i) {
        if (word[i] != '%') {
            script += word[i];
            continue;
        }
        if (++i == word.size()) break;
        if (word[i] == 'f' || word[i] == 'u') {
            spots.push_back(script.size());
        } else if (word[i] == '%') {
            script += '%';
        }
    }

    std::string out;
    std::vector<Frame> frames{Frame{}};
    std::size_t next_spot = 0;
    bool dollar_before_spot = false;
    const auto spot_at = [&](std::size_t at) { return next_spot < spots.size() && spots[next_spot] == at; };

    for (std::size_t i = 0; i <= script.size(); ++i) {
        while (spot_at(i)) {
            const Quote quote = frames.back().quote;
            // A "$" just before the spot would join the file's first characters into an
            // expansion ("$(", "$'"), so it is written as a literal dollar.
            std::string text =
                dollar_before_spot ? "\\$" + shell_literal(file.native(), quote) : shell_literal(file.native(), quote);
            dollar_before_spot = false;
            // Inside backquotes the shell first takes one level of backslashes off "\", "`"
            // and "$", and a bare "`" would end the substitution.
            const bool in_backticks =
                std::ranges::any_of(frames, [](const Frame& frame) { return frame.nest == Nest::Backtick; });
            if (in_backticks) text = backslash_before(text, "\\`$");
            out += text;
            ++next_spot;
        }
        if (i == script.size()) break;

        const char c = script[i];
        const bool spot_follows = spot_at(i + 1);
        Frame& frame = frames.back();
        if (frame.nest == Nest::Backtick && c == '`' && frame.quote != Quote::Comment) {
            frames.pop_back();
            out += c;
            continue;
        }
        switch (frame.quote) {
            case Quote::Comment:
                if (c == '\n') frame.quote = Quote::None;
                out += c;
                continue;
            case Quote::Single:
                if (c == '\'') frame.quote = Quote::None;
                out += c;
                continue;
            case Quote::None:
            case Quote::Double:
                break;
        }
        if (c == '\\') {
            // A backslash right before the spot would escape the file's first byte instead
            // of anything the script wrote; it is left out.
            if (spot_follows) continue;
            out += c;
            if (i + 1 < script.size()) out += script[++i];
            continue;
        }
        if (c == '$' && spot_follows) {
            dollar_before_spot = true;
            continue;
        }
        if (c == '$' && i + 1 < script.size() && script[i + 1] == '(' && !spot_follows) {
            out += "$(";
            ++i;
            frames.push_back(Frame{Nest::Substitution, Quote::None, 0});
            continue;
        }
        if (c == '`') {
            frames.push_back(Frame{Nest::Backtick, Quote::None, 0});
            out += c;
            continue;
        }
        if (frame.quote == Quote::Double) {
            if (c == '"') frame.quote = Quote::None;
        } else if (c == '\'') {
            frame.quote = Quote::Single;
        } else if (c == '"') {
            frame.quote = Quote::Double;
        } else if (c == '#' && !spot_at(i) && (i == 0 || starts_shell_word(script[i - 1]))) {
            frame.quote = Quote::Comment;
        } else if (c == '(' && frame.nest == Nest::Substitution) {
            ++frame.parens;
        } else if (c == ')' && frame.nest == Nest::Substitution) {
            if (frame.parens == 0) {
                frames.pop_back();
            } else {
                --frame.parens;
            }
        }
        out += c;
    }
    return out;
}

std::optional<LaunchCommand> expand_once(const std::vector<std::string>& words, std::optional<std::size_t> script,
                                         std::span<const fs::path> files, const fs::path* file) {
    std::vector<std::string> expanded;
    for (std::size_t k = 0; k < words.size(); ++k) {
        const std::string& word = words[k];
        if (word == "%F" || word == "%U") {
            for (const fs::path& each : files) expanded.push_back(each.native());
        } else if (std::ranges::find(kDroppedCodes, word) != std::end(kDroppedCodes)) {
            continue;
        } else if (script == k && file != nullptr && holds_file_code(word)) {
            expanded.push_back(expand_script_word(word, *file));
        } else {
            expanded.push_back(expand_word(word, file));
        }
    }
    if (expanded.empty()) return std::nullopt;
    LaunchCommand command;
    command.program = std::move(expanded.front());
    command.args.assign(std::make_move_iterator(expanded.begin() + 1), std::make_move_iterator(expanded.end()));
    return command;
}

}  // namespace

std::vector<LaunchCommand> expand_exec_line(std::string_view exec, std::span<const fs::path> files) {
    const std::vector<std::string> words = split_exec_words(exec);
    const auto script = shell_script_index(words);
    std::vector<LaunchCommand> commands;
    if (std::ranges::any_of(words, holds_file_code)) {
        for (const fs::path& file : files) {
            if (auto command = expand_once(words, script, files, &file)) commands.push_back(std::move(*command));
        }
    } else if (auto command = expand_once(words, script, files, nullptr)) {
        commands.push_back(std::move(*command));
    }
    return commands;
}

std::expected<void, SystemError> launch_desktop_app(std::span<const LaunchCommand> commands) {
    if (commands.empty()) return std::unexpected(SystemError::make(ErrorKind::InvalidInput, "nothing to run"));
    for (const LaunchCommand& launch : commands) {
        Command command = host_command(launch.program);
        command.args = launch.args;
        for (const auto& [name, value] : launch.env) command.set_env(name, value);
        command.in = Stdio::Null;
        auto child = spawn(command);
        if (!child) return std::unexpected(child.error());
        reap_in_background(std::move(*child));
    }
    return {};
}

}  // namespace quillon_linux
