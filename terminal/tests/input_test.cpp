/*
 * Checks the bytes that keys, pastes and clipboard shortcuts write to a shell. The fixture runs a
 * recording script as the session's shell, so input goes through the pseudo-terminal into a file,
 * and the tests read that file back. Bytes given to the emulator directly take the other
 * direction: they stand for program output and set modes or fill the screen without involving the
 * script. Each test must first find itself in the child process that has the script as SHELL, then
 * start the recording, and only then use the session. Reads consume the recording, so a stray byte
 * spoils a later comparison.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "session_support.h"
#include "terminal/input.h"
#include "terminal/screen.h"
#include "terminal/session.h"

namespace quillon::terminal::testing {
namespace {

using quillon_linux::testing::ChildRun;

// A "shell" that puts its terminal in raw mode and records every byte it receives, so what
// keys and pastes send is read back from the other side of the pseudo-terminal.
class Recorder : public SessionTest {
protected:
    // True only in the process that has to run the test body. The script is written by the parent
    // alone; the child merely computes the same path.
    bool in_recording_child() {
        // The order of the script matters: raw mode comes before "ready", so once that word is on
        // the screen no input is translated or held back. Without raw mode the terminal would turn
        // CR into LF, wait for whole lines and treat 0x03 as an interrupt. Turning echo off keeps
        // sent bytes from appearing on the screen the tests examine.
        const fs::path shell =
            install_script("recorder", "stty raw -echo\nprintf 'ready'\nexec cat > \"$HOME/received\"\n");
        return !handed_to_child(ChildRun{.env = {{"SHELL", shell.native()}}});
    }

    // Returns void because the ASSERT macros can only be used in functions that return nothing.
    void start_recording() {
        session = start(tmp);
        ASSERT_TRUE(session);
        ASSERT_TRUE(eventually([&] { return shows(*session, "ready"); })) << screen_text(*session);
    }

    // The bytes received since the last call, once at least `count` of them have come.
    std::string received(std::size_t count) {
        std::string all;
        // The outcome of the wait is ignored on purpose: after a timeout the bytes that did come
        // are returned, and the caller's comparison shows what is lacking. With `seen` at 3 and a
        // count of 4, the wait ends when the file holds 7 bytes. A count of 0 does not wait at
        // all.
        eventually([&] {
            all = read_file(home / "received");
            return all.size() >= seen + count;
        });
        // Everything beyond `seen` is returned, even more than `count`, so surplus bytes make the
        // comparison fail. The `min` keeps `substr` from throwing if the file is read back shorter
        // than before.
        std::string fresh = all.substr(std::min(seen, all.size()));
        seen = all.size();
        return fresh;
    }

    // Acts as if a program had printed the bytes, so a mode switch is in force before the next key
    // is sent.
    void feed(std::string_view bytes) {
        session->with_screen([&](Emulator& emu) { emu.feed(bytes); });
    }

    std::shared_ptr<TerminalSession> session;
    // How many bytes of the recording earlier calls of `received` have already handed out.
    std::size_t seen = 0;
};

// Reads a set of letters in which order does not matter: "cas" holds ctrl, alt and shift, and an
// empty string holds nothing.
KeyModifiers mods(std::string_view held) {
    return KeyModifiers{.ctrl = held.find('c') != std::string_view::npos,
                        .alt = held.find('a') != std::string_view::npos,
                        .shift = held.find('s') != std::string_view::npos,
                        .platform = held.find('p') != std::string_view::npos};
}

TEST_F(Recorder, SendsTheBytesOfEachKey) {
    if (!in_recording_child()) return;
    start_recording();
    struct Case {
        const char* key;
        const char* held;  // c control, a alt, s shift, p platform (Super)
        std::optional<std::string> typed;
        std::optional<std::string> bytes;  // nothing: the key is not taken; empty: taken, its text follows
        bool app_cursor = false;
    };
    // Serves both columns: as `typed` it means the key came without text, as `bytes` that the key
    // must be refused.
    const std::optional<std::string> none;
    // The number after the semicolon is 1 plus 1 for shift, 2 for alt and 4 for ctrl: left with
    // ctrl and alt gives 1+2+4 = 7. A held modifier forces this form even in application cursor
    // mode. Ctrl keeps the low five bits of a letter, so c (0x63) becomes 0x03, and alt puts ESC
    // in front, though not for ctrl+alt+space. NUL is built with a length because a plain "\0"
    // literal would become an empty string.
    const std::vector<Case> cases = {
        {"up", "", none, "\x1b[A"},
        {"up", "", none, "\x1bOA", true},
        {"up", "s", none, "\x1b[1;2A", true},
        {"up", "s", none, "\x1b[1;2A"},
        {"left", "ca", none, "\x1b[1;7D"},
        {"end", "", none, "\x1bOF", true},
        {"home", "c", none, "\x1b[1;5H"},
        {"f1", "", none, "\x1bOP"},
        {"f4", "", none, "\x1bOS", true},
        {"f2", "c", none, "\x1b[1;5Q"},
        {"f5", "cas", none, "\x1b[15;8~"},
        {"f12", "", none, "\x1b[24~", true},
        {"delete", "a", none, "\x1b[3;3~"},
        {"insert", "", none, "\x1b[2~"},
        {"pageup", "s", none, "\x1b[5;2~"},
        {"pagedown", "", none, "\x1b[6~"},
        {"tab", "s", none, "\x1b[Z"},
        {"tab", "c", none, "\t"},
        {"enter", "s", none, "\r"},
        {"enter", "ca", none, "\r"},
        {"escape", "a", none, "\x1b"},
        {"backspace", "", none, "\x7f"},
        {"backspace", "a", "\x7f", "\x1b\x7f"},
        {"backspace", "c", none, "\x7f"},
        {"c", "c", none, "\x03"},
        {"C", "c", none, "\x03"},
        {"c", "ca", none, "\x1b\x03"},
        {"a", "cs", none, "\x01"},
        {"z", "c", "z", "\x1a"},
        {"2", "c", none, std::string(1, '\0')},
        {"@", "c", none, std::string(1, '\0')},
        {"space", "c", " ", std::string(1, '\0')},
        {"space", "ca", none, std::string(1, '\0')},
        {"[", "c", none, "\x1b"},
        {"\\", "c", none, "\x1c"},
        {"]", "c", none, "\x1d"},
        {"6", "c", none, "\x1e"},
        {"-", "c", none, "\x1f"},
        {"1", "c", none, none},
        {"`", "c", none, none},
        {"`", "cs", none, none},
        {"\xc3\xa9", "c", none, none},
        {"a", "p", "a", none},
        {"up", "p", none, none},
        {"enter", "ps", none, none},
        {"f13", "", none, none},
        {"f13", "c", none, none},
        {"", "", none, none},
        {"x", "a", "x", "\x1bx"},
        {"a", "s", "A", "A"},
        {"e", "", "\xc3\xa9", "\xc3\xa9"},
        {"", "", "\xc3\xbc", "\xc3\xbc"},
        {"space", "", none, ""},
        {"space", "a", " ", "\x1b "},
        {"q", "", none, ""},
        {"a", "s", none, ""},
        {"7", "s", none, ""},
        {"`", "", "`", "`"},
    };
    bool app_cursor = false;
    for (const Case& c : cases) {
        // One session serves all the cases, so the mode is switched only where it differs from the
        // previous case. The local flag mirrors the emulator, which has to start with normal
        // cursor keys.
        if (c.app_cursor != app_cursor) {
            feed(c.app_cursor ? "\x1b[?1h" : "\x1b[?1l");
            app_cursor = c.app_cursor;
        }
        const TerminalKey key{.key = c.key, .typed = c.typed, .modifiers = mods(c.held)};
        const std::string what = std::string(c.held) + "+" + c.key + (c.app_cursor ? " (application cursor)" : "");
        const KeyOutcome outcome = send_terminal_key(*session, key, {});
        // An empty `bytes` still counts as a value, so such a key must be taken although it sends
        // nothing itself.
        EXPECT_EQ(outcome, c.bytes ? KeyOutcome::Taken : KeyOutcome::NotTaken) << what;
        // A key that is not taken sends nothing: the next key's bytes come first.
        if (c.bytes) {
            EXPECT_EQ(received(c.bytes->size()), *c.bytes) << what;
        }
    }
    // The probe exposes surplus bytes of the last case, which would arrive ahead of the z.
    send_terminal_key(*session, {.key = "z", .typed = "z", .modifiers = {}}, {});
    EXPECT_EQ(received(1), "z");
}

TEST_F(Recorder, PastesCleanedTextInTheShellsMode) {
    if (!in_recording_child()) return;
    start_recording();
    struct Case {
        const char* what;
        std::string text;
        bool bracketed;
        std::string bytes;
    };
    // In plain mode CR LF and a lone LF each become one CR, while a lone CR is kept: the ending
    // "\r\r\n" gives two CRs. ESC is removed in both modes. A pasted end mark thus shrinks to
    // "[201~", and the only real one is that added after the text.
    const Case cases[] = {
        {"line ends become CR", "a\r\nb\nc", false, "a\rb\rc"},
        {"a lone CR stays", "a\rb\r\r\n", false, "a\rb\r\r"},
        {"bracketed text is unchanged", "a\r\nb\nc", true, "\x1b[200~a\r\nb\nc\x1b[201~"},
        {"ESC cannot end the paste", "x\x1b[201~y\x1b", true, "\x1b[200~x[201~y\x1b[201~"},
        {"ESC leaves plain pastes too", "\x1b[31mred", false, "[31mred"},
        {"an empty bracketed paste", "", true, "\x1b[200~\x1b[201~"},
        {"an empty plain paste", "", false, ""},
    };
    for (const Case& c : cases) {
        // Set for every case, so no case depends on the mode the one before it left.
        feed(c.bracketed ? "\x1b[?2004h" : "\x1b[?2004l");
        const auto written = paste_text(*session, c.text);
        EXPECT_TRUE(written) << c.what;
        EXPECT_EQ(received(c.bytes.size()), c.bytes) << c.what;
    }
    // Waiting for zero bytes proves nothing by itself, so a key follows whose byte must be the
    // first to arrive.
    send_terminal_key(*session, {.key = "z", .typed = "z", .modifiers = {}}, {});
    EXPECT_EQ(received(1), "z") << "the empty plain paste sent nothing";
}

TEST_F(Recorder, CopiesAndPastesThroughTheClipboard) {
    if (!in_recording_child()) return;
    start_recording();
    std::optional<std::string> clipboard;
    // Counting the writes shows that a copy without a selection leaves the clipboard alone, which
    // its content could not tell from writing the same text again.
    int writes = 0;
    const TerminalClipboard system{.read_text = [&] { return clipboard; },
                                   .write_text =
                                       [&](std::string text) {
                                           clipboard = std::move(text);
                                           ++writes;
                                       }};
    const TerminalKey copy{.key = "c", .typed = std::nullopt, .modifiers = mods("cs")};
    const TerminalKey paste{.key = "v", .typed = std::nullopt, .modifiers = mods("cs")};

    // The shortcuts are taken even when they have nothing to do, so they never fall through to the
    // control bytes of ctrl+v and ctrl+c. Nothing is read from the recording until the real paste
    // below, where such bytes would show.
    EXPECT_EQ(send_terminal_key(*session, paste, system), KeyOutcome::Taken) << "an empty clipboard";
    EXPECT_EQ(send_terminal_key(*session, copy, system), KeyOutcome::Taken) << "nothing selected";
    EXPECT_EQ(writes, 0);

    // Moving home and clearing removes "ready", so the text starts at row 0 and its seven
    // characters fill columns 0 to 6.
    feed("\x1b[H\x1b[2Jcopy me");
    session_start_selection(*session, 0, 0);
    session_update_selection(*session, 0, 6);
    // Alt and the platform key held as well do not stop ctrl+shift+c from copying.
    EXPECT_EQ(
        send_terminal_key(*session, TerminalKey{.key = "c", .typed = std::nullopt, .modifiers = mods("csap")}, system),
        KeyOutcome::Taken);
    EXPECT_EQ(clipboard, "copy me");
    EXPECT_EQ(selection_text(*session), "copy me") << "copying keeps the selection";

    clipboard = "pasted\nline";
    EXPECT_EQ(send_terminal_key(*session, paste, system), KeyOutcome::Taken);
    // "pasted", one CR and "line" make 11 bytes. As this is the first read in the test, it also
    // proves that the earlier shortcuts sent nothing.
    EXPECT_EQ(received(11), "pasted\rline");
    EXPECT_EQ(selection_text(*session), "copy me") << "pasting keeps the selection";
}

TEST_F(Recorder, AWrittenKeyReturnsToTheLiveScreen) {
    if (!in_recording_child()) return;
    start_recording();
    // More lines than the screen has rows, so that there is scrollback to move into.
    for (int i = 0; i < 30; ++i) feed("line\r\n");
    scroll_display(*session, 5);
    // Row 0 is the top row of the scrolled view, not of the live screen, so the selection lies in
    // the scrollback.
    session_start_selection(*session, 0, 0);
    session_update_selection(*session, 0, 3);
    ASSERT_EQ(selection_text(*session), "line");

    EXPECT_EQ(send_terminal_key(*session, {.key = "up", .typed = std::nullopt, .modifiers = mods("p")}, {}),
              KeyOutcome::NotTaken);
    EXPECT_EQ(selection_text(*session), "line") << "a key not taken changes nothing";

    // Only a key that really writes clears the selection and brings the display offset back to 0.
    EXPECT_EQ(send_terminal_key(*session, {.key = "a", .typed = "a", .modifiers = {}}, {}), KeyOutcome::Taken);
    EXPECT_EQ(received(1), "a");
    EXPECT_EQ(selection_text(*session), std::nullopt);
    EXPECT_EQ(session->with_screen([](const Emulator& emu) { return emu.display_offset(); }), 0u);
}

TEST_F(Recorder, TextTypedApartFromItsKeyReachesTheShellAsTyped) {
    if (!in_recording_child()) return;
    start_recording();
    for (int i = 0; i < 30; ++i) feed("line\r\n");
    scroll_display(*session, 5);
    session_start_selection(*session, 0, 0);
    session_update_selection(*session, 0, 3);

    // Shift+a whose text an input method commits after the key: the key sends nothing.
    EXPECT_EQ(send_terminal_key(*session, {.key = "a", .typed = std::nullopt, .modifiers = mods("s")}, {}),
              KeyOutcome::Taken);
    EXPECT_EQ(selection_text(*session), "line") << "a key that sends nothing leaves the selection";
    // Both calls come before the read: if the empty text had sent anything, it would precede the
    // A.
    send_terminal_text(*session, "");
    send_terminal_text(*session, "A");
    EXPECT_EQ(received(1), "A") << "the empty text sent nothing";
    EXPECT_EQ(selection_text(*session), std::nullopt);
    EXPECT_EQ(session->with_screen([](const Emulator& emu) { return emu.display_offset(); }), 0u);

    // Characters special to a shell and a two-byte letter must pass unaltered. `size()` counts
    // bytes, so the 15 characters are awaited as 16.
    const std::string shifted = "B|cat \"$(~*)\" \xc3\xa9";
    send_terminal_text(*session, shifted);
    EXPECT_EQ(received(shifted.size()), shifted);
}

}  // namespace
}  // namespace quillon::terminal::testing
