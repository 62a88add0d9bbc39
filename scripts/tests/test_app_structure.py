"""The counting of scripts/app_structure.py, on a small tree made in a temporary folder."""

import contextlib
import io
import os
import shutil
import subprocess
import sys
import tempfile
import textwrap
import unittest

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
import app_structure  # noqa: E402

STATE_H = """\
#pragma once
#include "app/scan/tab_host.h"
namespace quillon::app::window {
class QuillonWindow;  // declared before it is defined
class QuillonWindow final : public scan::TabHost, public files::JobHost {
public:
    static QuillonWindow create(int size);
    QuillonWindow(QuillonWindow&&) noexcept;
    QuillonWindow& operator=(QuillonWindow&&) noexcept;
    bool operator==(const QuillonWindow&) const = default;
    ~QuillonWindow() override;
    using Rows = std::vector<int>;
    friend class Tour;
    static constexpr int kLimit = 4;
    enum class Mode : std::uint8_t { a, b };
    struct Nested {
        int inside_nested;
        int also_inside;
    };
    // int commented_out;
    /* bool also_commented; */
    int a, b;                                         // 2
    std::map<int, std::pair<int, int>> table;         // 3
    std::vector<int> listed{1, 2};                    // 4
    std::shared_ptr<std::optional<int>> shared = std::make_shared<std::optional<int>>();  // 5
    std::string text = "a;b{ }";                      // 6
    void (*callback)(int) = nullptr;                  // 7
    std::function<void(int)> handler;                 // 8
    unsigned flag : 1;                                // 9
    int cells[3];                                     // 10
    [[no_unique_address]] Empty empty;                // 11
    Tips tips{{}, std::nullopt, {}};                  // 12
    const std::string& echo() const { return text; }
    void set(int v) {
        a = v;
        b = v;
    }
    int after_inline_bodies = 0;                      // 13
    template <typename T> T read() const;

private:
    QuillonWindow();
    std::optional<int> hidden_;                       // 14
};
}
"""

TAB_HOST_H = """\
#pragma once
namespace quillon::app::scan {
class TabHost {
public:
    virtual ~TabHost() = default;
    int tab;
    bool open = false;
    virtual void redraw() = 0;
};
}
"""

CASTS_CPP = """\
#include "app/window/state.h"
void f(TabHost& host, JobHost* job) {
    auto& w = static_cast<QuillonWindow&>(host);
    auto* x = static_cast<window::QuillonWindow*>(job);
    auto& y = dynamic_cast<const ::quillon::app::window::QuillonWindow &>(host);
    auto& z = reinterpret_cast< QuillonWindow const& >(host);
    // static_cast<QuillonWindow&>(host) in a comment
    const char* said = "static_cast<QuillonWindow&>(host)";
    auto& part = static_cast<QuillonWindowPart&>(host);
    int n = static_cast<int>(1.5);
}
"""


made = []


def tearDownModule():
    for root in made:
        shutil.rmtree(root, ignore_errors=True)


def make_tree(files):
    root = tempfile.mkdtemp(prefix="app-structure-")
    made.append(root)
    for rel, text in files.items():
        path = os.path.join(root, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8") as f:
            f.write(textwrap.dedent(text))
    return root


def run(argv):
    out, err = io.StringIO(), io.StringIO()
    with contextlib.redirect_stdout(out), contextlib.redirect_stderr(err):
        code = app_structure.main(argv)
    return code, out.getvalue(), err.getvalue()


class WindowTest(unittest.TestCase):
    def test_members_are_the_data_declarators_only(self):
        root = make_tree({"app/window/state.h": STATE_H, "app/scan/tab_host.h": TAB_HOST_H})
        lines, members, owner, inherited = app_structure.window_figures(app_structure.Tree(root))
        self.assertEqual(lines, STATE_H.count("\n"))
        self.assertEqual(owner, "app/window/state.h")
        self.assertEqual(
            members,
            ["a", "b", "table", "listed", "shared", "text", "callback", "handler", "flag", "cells", "empty",
             "tips", "after_inline_bodies", "hidden_"],
        )
        self.assertEqual(inherited, 2)  # TabHost's two; JobHost is not in the tree

    def test_a_window_defined_elsewhere_is_found_and_a_missing_one_fails(self):
        root = make_tree({
            "app/window/state.h": '#include "app/window/entity.h"\n',
            "app/window/entity.h": "class QuillonWindow {\n    int only;\n};\n",
        })
        _, members, owner, _ = app_structure.window_figures(app_structure.Tree(root))
        self.assertEqual((members, owner), (["only"], "app/window/entity.h"))
        root = make_tree({"app/window/state.h": "class Other {};\n"})
        with self.assertRaisesRegex(app_structure.Failure, "defines class QuillonWindow"):
            app_structure.window_figures(app_structure.Tree(root))

    def test_downcasts_of_every_spelling_and_nothing_in_comments_or_texts(self):
        root = make_tree({"app/window/state.h": STATE_H, "app/files/casts.cpp": CASTS_CPP})
        found = app_structure.downcasts(app_structure.Tree(root))
        self.assertEqual(found, [("app/files/casts.cpp", n) for n in (3, 4, 5, 6)])

    def test_numbered_commands_in_switches_comparisons_and_casts_only(self):
        root = make_tree({
            "app/window/dispatch.cpp": """\
                void run(BindingCommand code) {
                    switch (code.command) {
                        case 21:
                            trash();
                            break;
                        case CommandId::undo:
                            break;
                    }
                    if (command == 21 || code.command >= 73) return;
                    const auto id = static_cast<settings::CommandId>(4);
                    switch (step) {
                        case 2:  // a switch on something else
                            break;
                    }
                    if (commands.size() > 0 && command == CommandId::rename) return;
                    const char* text = "command == 21";  // command == 21
                }
                """,
        })
        found = app_structure.numbered_commands(app_structure.Tree(root))
        self.assertEqual(found, [("app/window/dispatch.cpp", n) for n in (3, 9, 9, 10)])


class IncludesTest(unittest.TestCase):
    def setUp(self):
        self.root = make_tree({
            "app/a/x.h": '#include "app/b/y.h"\n',
            "app/a/x.cpp": '#include "app/a/x.h"\n',
            "app/b/y.h": "#pragma once\n",
            "app/b/y.cpp": '#include "app/b/y.h"\n#include "app/a/x.h"\n',
            "app/b/y2.cpp": '#include "app/a/x.h"\n// #include "app/c/z.h" is not counted: only real lines\n',
            "app/c/z.h": '#include "../a/x.h"\n#include "app/a/tests/helper.h"\n',
            "app/c/missing.cpp": '#include "app/a/generated.h"\n',
            "app/a/tests/helper.h": '#include "app/c/z.h"\n',
            "app/a/tests/t.cpp": '#include "app/c/z.h"\n',
            "bench/b.cpp": '#include "support/helper.h"\n',
            "bench/support/helper.h": '#include "app/c/z.h"\n',
            "build/dev/app/a/x.cpp": '#include "app/a/x.h"\n',
        })
        self.tree = app_structure.Tree(self.root)

    def test_mutual_pairs_leave_test_folders_out_and_count_each_way(self):
        # app/c -> app/a through "app/a/tests/helper.h" and back would be a pair if test
        # folders counted; a relative include is not an "app/..." line.
        self.assertEqual(app_structure.mutual_pairs(self.tree), [("app/a", "app/b", 1, 2)])

    def test_copies_of_a_piece_with_one_home_are_the_files_outside_it_and_outside_tests(self):
        root = make_tree({
            "app/desktop/http.cpp": "void get() { auto* handle = curl_easy_init (); }\n",
            "lumenforge-core/lf-providers/run.cpp": "CURL* h = curl_easy_init();\n",
            "app/files/said.cpp": '// curl_easy_init() here\nconst char* t = "curl_easy_init(";\n',
            "app/desktop/tests/http_test.cpp": "auto* h = curl_easy_init();\n",
            "lumenforge-core/lf-providers/secret_items.cpp": "secret_password_store_sync(schema);\n",
            "app/desktop/vault.cpp": "auto items = secret_item_search_sync(nullptr);\n",
            "app/browse/folder_menu.cpp": 'const char* name = "VS Code";\n',
            "app/window/menu.cpp": '// falls back to "VS Code"\n',
            "lumenforge-core/lf-mcp/server.cpp": 'const char* version = "0.1.0";\n// since "1.2.3"\n',
            "bench/peer/run.cpp": 'const char* version = "2.0.0";\n',
        })
        found = app_structure.copies(app_structure.Tree(root))
        self.assertEqual(found, {
            "curl_clients": ["app/desktop/http.cpp", "lumenforge-core/lf-providers/run.cpp"],
            "secret_store_callers": ["app/desktop/vault.cpp"],
            "editor_name_tables": ["app/browse/folder_menu.cpp"],
            "version_by_hand": ["lumenforge-core/lf-mcp/server.cpp"],
        })
    def test_the_window_groups_count_as_the_window_for_the_pairs(self):
        root = make_tree({
            "app/window/state.h": '#include "app/window/keys/routing.h"\n',
            "app/window/keys/routing.h": '#include "app/window/state.h"\n#include "app/files/op.h"\n',
            "app/window/modal/slot.cpp": '#include "app/window/keys/routing.h"\n',
            "app/files/op.h": '#include "app/window/state.h"\n',
        })
        self.assertEqual(app_structure.mutual_pairs(app_structure.Tree(root)), [("app/files", "app/window", 1, 1)])

    def test_what_the_areas_know_of_the_window_and_the_folders_on_include_cycles(self):
        root = make_tree({
            "app/window/state.h": '#include "app/files/op.h"\n',
            "app/window/fwd.h": "", "app/window/records_fwd.h": "",
            "app/window/keys/routing.h": "void route(QuillonWindow& w);\n",
            "app/files/op.h": (
                '#include "app/window/fwd.h"\n#include "app/window/records_fwd.h"\n'
                "void run(window::QuillonWindow& w);\nvoid keep(const QuillonWindow &w);\n"
                "// takes the QuillonWindow& of the caller\n"
            ),
            "app/files/op.cpp": (
                '#include "app/window/state.h"\n#include "app/window/keys/routing.h"\n'
                "// #include \"app/window/old.h\"\n"
                "void a(QuillonWindow& w);\n"
                "void b() { link.with([&](window::QuillonWindow& w) { w.x(); });\n"
                "  acx.update(weak,\n      [&](app::window::QuillonWindow& w, Cx& cx) {});\n"
                "  app.update(*hub, [&](AiHub& h, HubCx& cx) {});\n"
                '  const char* said = ".update([](QuillonWindow& w) {})";\n}\n'
            ),
            "app/places/pins.h": '#include "app/browse/list.h"\n',
            "app/browse/list.h": '#include "app/places/pins.h"\n',
            "app/search/engine.h": '#include "app/browse/list.h"\n',
            "app/ui/sidebar/view.h": '#include "app/window/state.h"\n',
            "app/files/tests/op_test.cpp": '#include "app/window/state.h"\nvoid t(QuillonWindow& w);\n',
            "app/main.cpp": '#include "app/window/hosts/start.h"\n',
        })
        tree = app_structure.Tree(root)
        including, references, updates = app_structure.window_reach(tree)
        self.assertEqual(including, {"app/files/op.cpp": 2})
        self.assertEqual(references, {"files": 2})
        self.assertEqual(updates, {"files": 2})
        self.assertEqual(app_structure.folders_in_cycles(tree), ["app/browse", "app/files", "app/places"])

    def test_the_area_records_the_window_holds_and_the_areas_runs_on_its_hosts(self):
        root = make_tree({
            "app/window/state.h": (
                "class QuillonWindow final : public scan::TabHost, public files::JobHost {\n"
                "  RecordBox<files::FilesRecord> files;\n  uikit::Owned<places::PlacesRecord> places;\n"
                "  RecordBox<app::ai::AssistantRecord> assistant;\n  RecordBox<ChromeRecord> chrome;\n"
                "  RecordBox<search::SearchFieldRecord> search_field;\n};\n"
            ),
            "app/files/job_host.h": "class JobHost {\n  RecordBox<JobState> jobs;\n};\n",
            "app/scan/tab_host.h": "class TabHost {\n  RecordBox<TabState> tab;\n};\n",
            "app/files/trash.cpp": (
                "void a() { link.with([&](FilesHost& host) { host.echo(x); });\n"
                "  link.with_jobs([&](auto& host) { end(host); });\n"
                "  link.update([&](FilesRecord& r, uikit::Ctx<FilesRecord>& cx) { cx.notify(); });\n"
                "  // link.with([&](FilesHost& host) {});\n}\n"
            ),
            "app/places/tags.cpp": (
                "void b() { link.with([&, n = f(1)](const places::PlacesHost& h) {});\n"
                "  server_link([&](ServerHost& host) { connected(host); });\n"
                "  files_link(w); app.update(input, [](TextInput& in, Cx& cx) {}); }\n"
            ),
            "app/ai/hub/answer.cpp": "void c() { link.with([&](AiHost& h) {}); }\n",
            "app/ai/organize/plan.cpp": "void d() { hub.with([&](HubView& h) {}); }\n",
            "app/files/tests/trash_test.cpp": "void t() { link.with([&](FilesHost& h) {}); }\n",
            "app/ui/jobs/panel.cpp": "void u() { link.with([&](JobHost& h) {}); }\n",
        })
        plain, runs = app_structure.area_ownership(app_structure.Tree(root))
        self.assertEqual(plain, ["ai::AssistantRecord", "files::FilesRecord", "files::JobHost"])
        self.assertEqual(runs, {"files": 2, "places": 2})

    def test_digit_case_labels_are_found_outside_tests_comments_and_texts(self):
        root = make_tree({
            "app/a/x.cpp": (
                "int f(int v) {\n  switch (v) {\n    case 0: return 1;\n    case Kind::named: return 2;\n"
                "    // case 3: in a comment\n    case 12:\n    default: return 0;\n  }\n}\n"
                'const char* t = "case 4:";\n'
            ),
            "app/a/tests/x_test.cpp": "void t() { switch (1) { case 1: break; } }\n",
            "core/y.cpp": "void u() { switch (1) { case 1: break; } }\n",
        })
        self.assertEqual(app_structure.digit_cases(app_structure.Tree(root)), [("app/a/x.cpp", 3), ("app/a/x.cpp", 6)])

    def test_the_ways_to_dispatch_a_command_and_the_menus_own_action_types(self):
        root = make_tree({
            "app/menus/command_types.h": (
                "namespace command { struct Open {}; struct Copy {}; }\n"
                "using Command = std::variant<\n    // clang-format off\n    command::Open,\n    command::Copy\n>;\n"
            ),
            "app/window/commands/commands.h": "void run_command(W& w, Command command);\n",
            "app/window/commands/dispatch.h": (
                "bool dispatch_command(W& w, CommandId id);\n// void run_command(W& w);\n"
            ),
            "app/window/tests/support.h": "void dispatch_command(int);\n",
            "app/settings/menus/menus.h": "enum class AppAction : std::uint8_t {\n    RunCommand,  // a command\n    Quit,\n};\n",
            "app/settings/tests/menus.h": "enum class AppAction { Only };\n",
        })
        paths, actions = app_structure.command_paths(app_structure.Tree(root))
        self.assertEqual(paths, ["dispatch_command", "run_command"])
        self.assertEqual(actions, 4)

    def test_commands_named_in_code_are_looked_up_in_the_table(self):
        table = (
            'constexpr std::array<CommandRow, kCommandCount> kTable = {{\n'
            '    window(C::go_back, "go_back", {"cmd-["}).offered("go_back", 21),\n'
            '    list(C::copy_items, "copy_items", {"cmd-c"}),\n'
            '    unkeyed(C::open_item, "open_item"),\n}};\n'
        )
        files = {
            "app/settings/command_table.cpp": table,
            "app/a/menu.cpp": (
                'rows.push_back(entry(command_call("open_item", payload::Entry{p})));\n'
                'rows.push_back(entry(command_call("open_itme")));\n'
                'auto pin = command_named("open_pin_" + std::to_string(n));\n'
            ),
            "app/a/tests/menu_test.cpp": 'EXPECT_EQ(id, settings::command_named("copy_item"));\n',
        }
        found = app_structure.unknown_command_names(app_structure.Tree(make_tree(files)))
        self.assertEqual(found, [("app/a/menu.cpp", 2, "open_itme"), ("app/a/tests/menu_test.cpp", 1, "copy_item")])
        del files["app/settings/command_table.cpp"]
        self.assertEqual(app_structure.unknown_command_names(app_structure.Tree(make_tree(files))), [])

    def test_folder_roots_count_a_header_and_its_source_as_one_module(self):
        root = make_tree({
            "app/a/x.h": "", "app/a/x.cpp": "", "app/a/y.h": "", "app/a/z.cpp": "", "app/a/notes.md": "",
            "app/a/tests/t.cpp": "", "app/a/tests/u.cpp": "", "app/a/tests/v.cpp": "", "app/a/tests/w.cpp": "",
            "app/a/b/q.h": "", "app/main.cpp": "",
        })
        roots = app_structure.folder_roots(app_structure.Tree(root))
        self.assertEqual(roots, [("app/a", 3), ("app", 1), ("app/a/b", 1)])

    def test_fan_in_follows_includes_through_any_header(self):
        widths = dict(app_structure.fan_in(self.tree))
        # x.h: x.cpp, y.cpp, y2.cpp, and t.cpp and bench/b.cpp through z.h (relative include).
        self.assertEqual(widths["app/a/x.h"], 5)
        self.assertEqual(widths["app/b/y.h"], 5)
        self.assertEqual(widths["app/c/z.h"], 2)
        self.assertEqual(widths["app/a/tests/helper.h"], 2)
        self.assertNotIn("bench/support/helper.h", widths)
        self.assertEqual(app_structure.fan_in(self.tree)[0], ("app/a/x.h", 5))


NINJA = """\
ninja_required_version = 1.5
rule CXX_COMPILER__quillon_app_a_Debug
  command = c++ $in -o $out
build app/CMakeFiles/a.dir/a/x.cpp.o: CXX_COMPILER__quillon_app_a_Debug {root}/app/a/x.cpp || order
build app/CMakeFiles/b.dir/b/y.cpp.o: CXX_COMPILER__quillon_app_b_Debug {root}/app/b/y.cpp
build app/CMakeFiles/t.dir/tests/t.cpp.o: CXX_COMPILER__quillon_app_t_Debug {root}/app/a/tests/t.cpp
build app/CMakeFiles/e.dir/e_embed.cpp.o: CXX_COMPILER__quillon_app_e_Debug {build}/app/e_embed.cpp
build app/libquillon_app_a.a: CXX_STATIC_LIBRARY_LINKER__quillon_app_a_Debug app/CMakeFiles/a.dir/a/x.cpp.o
build app/libquillon_app_b.so: CXX_SHARED_LIBRARY_LINKER__quillon_app_b_Debug app/CMakeFiles/b.dir/b/y.cpp.o $
    | app/libquillon_app_a.a
  LINK_LIBRARIES = app/libquillon_app_a.a -lpthread
build app/tests/libquillon_app_test_support.a: CXX_STATIC_LIBRARY_LINKER__s_Debug app/CMakeFiles/t.dir/tests/t.cpp.o
build app/libquillon_app_e.a: CXX_STATIC_LIBRARY_LINKER__quillon_app_e_Debug app/CMakeFiles/e.dir/e_embed.cpp.o
build app/tests/one_tests: CXX_EXECUTABLE_LINKER__one_tests_Debug main.o | app/libquillon_app_b.so
  LINK_LIBRARIES = app/libquillon_app_b.so
build app/tests/two_tests: CXX_EXECUTABLE_LINKER__two_tests_Debug main.o | app/libquillon_app_a.a
  LINK_LIBRARIES = app/libquillon_app_a.a app/tests/libquillon_app_test_support.a app/libquillon_app_e.a
build core/tests/three_tests: CXX_EXECUTABLE_LINKER__three_tests_Debug main.o
build app/quillon: CXX_EXECUTABLE_LINKER__quillon_Debug main.o
  LINK_LIBRARIES = app/libquillon_app_a.a app/libquillon_app_b.so
"""


class BuildTest(unittest.TestCase):
    def test_test_programs_linking_every_app_library(self):
        root = make_tree({"app/a/x.cpp": "", "app/b/y.cpp": "", "app/a/tests/t.cpp": ""})
        build = os.path.join(root, "build", "dev")
        os.makedirs(build)
        with open(os.path.join(build, "build.ninja"), "w") as f:
            f.write(NINJA.format(root=root, build=build))
        with open(os.path.join(build, "CMakeCache.txt"), "w") as f:
            f.write(f"CMAKE_HOME_DIRECTORY:INTERNAL={root}\n")
        with open(os.path.join(build, "test_programs.txt"), "w") as f:
            f.write("app/tests one_tests\napp/tests two_tests\ncore/tests three_tests\n")
        ninja = app_structure.Ninja(build)
        self.assertEqual(
            ninja.app_libraries(), {os.path.join(build, "app/libquillon_app_a.a"), os.path.join(build, "app/libquillon_app_b.so")}
        )
        # one_tests has a through b; two_tests lacks b; quillon is no test program.
        self.assertEqual(app_structure.link_figure(build), (1, 3, 2))


REBUILT_NINJA = """\
rule CXX_COMPILER__fake_Debug
  command = cp $in $out && printf '%s: %s %s\\n' $out $in "$HEADERS" > $out.d
  depfile = $out.d
  deps = gcc
build pch.gch: CXX_COMPILER__fake_Debug {root}/pch.cxx
  HEADERS = {root}/app/window/state.h
build a.o: CXX_COMPILER__fake_Debug {root}/app/a.cpp
  HEADERS = {root}/app/a.h
build b.o: CXX_COMPILER__fake_Debug {root}/app/b.cpp | pch.gch
  HEADERS =
build c.o: CXX_COMPILER__fake_Debug {root}/app/c.cpp
  HEADERS = {root}/app/a.h {root}/app/window/state.h
"""


@unittest.skipUnless(shutil.which("ninja"), "ninja is not installed")
class RebuiltTest(unittest.TestCase):
    def test_compile_steps_behind_a_header_through_the_precompiled_one(self):
        sources = ["pch.cxx", "app/a.cpp", "app/b.cpp", "app/c.cpp", "app/a.h", "app/window/state.h"]
        root = make_tree({rel: "" for rel in sources})
        build = os.path.join(root, "out")
        os.makedirs(build)
        with open(os.path.join(build, "build.ninja"), "w") as f:
            f.write(REBUILT_NINJA.format(root=root))
        subprocess.run(["ninja", "-C", build], check=True, capture_output=True)
        before = {rel: os.stat(os.path.join(root, rel)).st_mtime_ns for rel in sources}
        ninja = app_structure.Ninja(build)
        ninja.source = root
        self.assertEqual(ninja.rebuilt("app/window/state.h"), 3)  # pch.gch, b.o through it, c.o
        self.assertEqual(ninja.rebuilt("app/a.h"), 2)
        with self.assertRaisesRegex(app_structure.Failure, "depends on app/b.h"):
            ninja.rebuilt("app/b.h")
        self.assertEqual(before, {rel: os.stat(os.path.join(root, rel)).st_mtime_ns for rel in sources})
        self.assertIn("ninja: no work to do", subprocess.run(["ninja", "-C", build], capture_output=True, text=True).stdout)


class CheckTest(unittest.TestCase):
    def test_the_ratchet_fails_only_past_a_ceiling_and_names_the_goal(self):
        root = make_tree({
            "app/window/state.h": STATE_H,
            "app/scan/tab_host.h": TAB_HOST_H,
            "app/files/a.cpp": '#include "app/window/state.h"\n',
        })
        limits = os.path.join(root, "limits.txt")
        code, out, _ = run(["--root", root, "--write-limits", limits])
        self.assertEqual(code, 0)
        with open(limits) as f:
            written = f.read()
        self.assertIn("window_members = 14", written)
        self.assertIn("window_downcasts = 0", written)
        self.assertIn("window_header_fan_in = 1", written)  # a.cpp
        self.assertNotIn("tests_linking_all_app", written)  # not measured without a build

        self.assertEqual(run(["--root", root, "--check", limits, "--quiet"])[:2], (0, ""))
        with open(os.path.join(root, "app/files/a.cpp"), "a") as f:
            f.write(CASTS_CPP.split("\n", 1)[1])  # a.cpp includes the window already
        code, out, err = run(["--root", root, "--check", limits])
        self.assertEqual(code, 1)
        self.assertIn("window_downcasts (downcasts to QuillonWindow) is 4, above its ceiling 0 (goal: 0)", err)
        self.assertEqual(err.count("above its ceiling"), 1)
        self.assertIn("goal", out)

        with open(limits, "a") as f:
            f.write("window_downcasts = 9\nmutual_folder_pairs = 3\n")
        code, out, err = run(["--root", root, "--check", limits, "--quiet"])
        self.assertEqual((code, err), (0, ""))
        self.assertIn("now below their ceilings: window_downcasts, mutual_folder_pairs", out)

    def test_a_broken_limits_file_is_named(self):
        root = make_tree({"app/window/state.h": STATE_H})
        limits = os.path.join(root, "limits.txt")
        with open(limits, "w") as f:
            f.write("window_members: 3\n")
        code, _, err = run(["--root", root, "--check", limits])
        self.assertEqual(code, 2)
        self.assertIn("limits.txt:1: expected 'name = number'", err)


if __name__ == "__main__":
    unittest.main()
