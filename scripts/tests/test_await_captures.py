"""What scripts/await_captures.py refuses and leaves alone, on sources made in a temporary folder."""

import contextlib
import io
import os
import shutil
import sys
import tempfile
import textwrap
import unittest

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
import await_captures  # noqa: E402

# Each refused lambda is marked on its line with "// refused".
REFUSED = """\
Task<void> moved_in(App& app, std::vector<Path> paths) {
    auto rows = co_await app.background().spawn([paths = std::move(paths)] { return read(paths); });  // refused
}
Task<void> across_lines(HostLink link, Input input, int generation) {
    auto preview = co_await link.app().background().spawn(
        [input = std::move(input), counter, generation] { return work(input, generation); });  // refused
}
Task<void> copies(App& app, std::string name, Settings settings) {
    co_await app.background().spawn([name] { return touch(name); });  // refused
    co_await app.background().spawn([=] { return touch(name); });  // refused
    co_await run_on(app, [&app, settings] { return apply(app, settings); });  // refused
    co_await app.background().spawn([...rest = std::move(rest)] { return count(rest...); });  // refused
    co_await app.background().spawn([braced{name}]() mutable { return touch(braced); });  // refused
}
struct Model {
    Task<void> refresh(App& app) {
        co_await app.background().spawn([*this] { return rows(); });  // refused
    }
};
Task<int> in_conditions_and_returns(Receiver<int>& rx, std::string key) {
    while (auto item = co_await next(rx, [key] { return key; })) {  // refused
    }
    if (co_await ask([k = key]() -> Task<bool> { co_return k.empty(); })) {  // refused
    }
    co_return co_await ask([k = std::move(key)] { return k.size(); });  // refused
}
Generator<int> yields(std::string text) {
    co_yield measure([text] { return text.size(); });  // refused
}
Task<void> argument_before_the_await(App& app, Job job, std::string key) {
    report(app, [key = std::move(key)] { return key; }, co_await job);  // refused
}
Task<void> after_a_braced_list(App& app, Job job, std::string key) {
    report(Options{.key = key}, [key] { return key; }, co_await job);  // refused
}
void not_a_coroutine_itself(App& app, Weak weak, Settings settings) {
    cx.spawn([settings = std::move(settings)](Weak weak, AsyncCtx acx) -> Task<void> {
        co_await acx.background().spawn([settings] { return compose(settings); });  // refused
    }).detach();
}
"""

LEFT_ALONE = """\
// co_await app.background().spawn([paths = std::move(paths)] { return read(paths); });
/* co_await app.background().spawn([name] { return name; }); */
Task<void> named_jobs(App& app, std::vector<Path> paths, Settings settings) {
    const char* said = "co_await app.background().spawn([paths = std::move(paths)] {});";
    auto job = app.background().spawn([paths = std::move(paths)] { return read(paths); });
    auto rows = co_await job;
    auto compose = app.background().spawn([settings] { return compose(settings); });
    const std::string text = co_await std::move(compose);
    auto work = [s = std::move(settings)] { return s.size(); };
    co_await app.background().spawn(std::move(work));
}
Task<void> owning_nothing(App& app, Model& model, int& counter) {
    co_await app.background().spawn([&] { return model.rows(); });
    co_await app.background().spawn([&model, &counter] { return model.rows() + counter; });
    co_await app.background().spawn([this] { return rows(); });
    co_await app.background().spawn([&ref = model] { return ref.rows(); });
    co_await app.background().spawn([] { return 1; });
}
Task<void> subscripts_attributes_and_bindings(std::vector<Task<int>>& jobs, std::size_t i, int table[4]) {
    [[maybe_unused]] int first = co_await jobs[i];
    auto [a, b] = co_await pair_job();
    int cell = table[co_await jobs[0]];
    auto& [c, d] = co_await pair_job();
}
Task<void> inside_another_lambda(App& app, std::string key) {
    co_await app.background().spawn([&] {
        auto keep = [k = key] { return k; };
        return keep();
    });
}
Task<void> after_blocks(App& app, Job job, std::vector<std::string> names, Options options) {
    for (const std::string& name : names) {
        post(app, [name] { show(name); });
    }
    if (names.empty()) {
        post(app, [names] { show(names); });
    } else {
        post(app, [options] { show(options); });
    }
    co_await job;
}
void coroutine_lambdas(App& app, Receiver<int> requests, Weak weak) {
    app.spawn([requests = std::move(requests)](AsyncCtx cx) mutable -> Task<void> {
        while (auto request = co_await requests.recv()) {
            handle(*request);
        }
    });
    app.spawn([&app, weak, on = true](AsyncCtx acx) -> Task<void> {
        auto job = app.background().spawn([on] { return flip(on); });
        auto result = co_await job;
        (void)acx.update(weak, [&, result](Window& w) { show(w, result); });
    });
}
"""


made = []


def tearDownModule():
    for root in made:
        shutil.rmtree(root, ignore_errors=True)


def make_tree(files):
    root = tempfile.mkdtemp(prefix="await-captures-")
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
        code = await_captures.main(argv)
    return code, out.getvalue(), err.getvalue()


def marked(text):
    return [n for n, line in enumerate(text.splitlines(), 1) if line.endswith("// refused")]


class AwaitCapturesTest(unittest.TestCase):
    def test_every_lambda_capturing_by_value_in_an_awaited_expression_is_refused(self):
        refused, _ = await_captures.scan_text(REFUSED)
        self.assertEqual([line for line, _ in refused], marked(REFUSED))
        kinds = dict(refused)
        self.assertEqual(kinds[2], ["init"])
        self.assertEqual(kinds[6], ["init", "copy", "copy"])
        self.assertEqual(kinds[9], ["copy"])
        self.assertEqual(kinds[10], ["default-copy"])
        self.assertEqual(kinds[11], ["copy"])  # &app owns nothing; settings is a copy
        self.assertEqual(kinds[12], ["init"])
        self.assertEqual(kinds[13], ["init"])
        self.assertEqual(kinds[17], ["copy-this"])

    def test_named_jobs_references_and_lambdas_owned_elsewhere_are_left_alone(self):
        refused, coroutine_inits = await_captures.scan_text(LEFT_ALONE)
        self.assertEqual(refused, [])
        # The coroutine lambdas themselves are listed for the record only.
        self.assertEqual([line for line, _ in coroutine_inits], [43, 48])

    def test_the_check_names_each_refused_lambda_and_fails(self):
        root = make_tree({"app/jobs.cpp": REFUSED, "app/sound.cpp": LEFT_ALONE, "app/notes.txt": REFUSED})
        code, out, err = run(["--root", root, "--check"])
        self.assertEqual(code, 1)
        self.assertEqual(
            [line.split(": ")[0] for line in err.splitlines() if line.startswith("app/")],
            [f"app/jobs.cpp:{n}" for n in marked(REFUSED)],
        )
        self.assertIn("make the task a named local", err)
        self.assertIn(f"lambdas capturing by value inside a co_await: {len(marked(REFUSED))}", out)

        root = make_tree({"app/sound.cpp": LEFT_ALONE, "build/dev/generated.cpp": REFUSED})
        self.assertEqual(run(["--root", root, "--check", "--quiet"]), (0, "", ""))
        code, out, _ = run(["--root", root, "--all"])
        self.assertEqual(code, 0)
        self.assertIn("app/sound.cpp:43: coroutine lambda with an init-capture", out)
        self.assertIn("coroutine lambdas with an init-capture: 2", out)


if __name__ == "__main__":
    unittest.main()
