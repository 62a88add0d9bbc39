"""How scripts/startup_order.py reads callgrind's records and nm's names."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
import startup_order  # noqa: E402

# Names come with their number the first time, under "ob"/"fn" or under "cob"/"cfn" (the
# callee of a call), and by number alone after.
CALLGRIND = """\
version: 1
ob=(1) /usr/lib/libc.so.6
fn=(1) malloc
0 5
ob=(2) /work/build/app/quillon
fn=(2) main
0 3
cob=(1)
cfn=(1)
calls=1 0
0 1
cob=(2)
cfn=(3) quillon::start()
calls=1 0
0 9
fn=(3)
0 9
fn=(4) quillon::draw() [clone .constprop.0]
0 2
ob=(1)
fn=(5) free
0 1
ob=(2)
fn=(2)
0 1
fn=(6) never_named_under_fn_in_quillon_test
"""

NM_PLAIN = [
    "0000000000001000 T main",
    "0000000000001100 T _ZN7quillon5startEv",
    "0000000000001200 t _ZN7quillon4drawEv.constprop.0",
    "0000000000001300 t _ZN7quillon4drawEv.constprop.0",
    "0000000000002000 D _ZN7quillon5tableE",
    "0000000000001400 T _ZN7quillon4idleEv",
]
NM_READABLE = [
    "0000000000001000 T main",
    "0000000000001100 T quillon::start()",
    "0000000000001200 t quillon::draw() [clone .constprop.0]",
    "0000000000001300 t quillon::draw() [clone .constprop.0]",
    "0000000000002000 D quillon::table",
    "0000000000001400 T quillon::idle()",
]


class StartupOrderTest(unittest.TestCase):
    def test_the_functions_of_the_program_that_ran_in_order_each_once(self):
        ran = startup_order.executed_functions(CALLGRIND.splitlines(True), "/app/quillon")
        # malloc and free are the C library's; a callee counts once it has a record of its own.
        self.assertEqual(ran, ["main", "quillon::start()", "quillon::draw() [clone .constprop.0]",
                               "never_named_under_fn_in_quillon_test"])

    def test_linker_names_of_code_only_and_every_copy_of_a_local_function(self):
        names = startup_order.linker_names(NM_PLAIN, NM_READABLE)
        self.assertEqual(names["quillon::start()"], ["_ZN7quillon5startEv"])
        # Two local functions of one name (from two sources) are one linker name here, once.
        self.assertEqual(names["quillon::draw() [clone .constprop.0]"], ["_ZN7quillon4drawEv.constprop.0"])
        self.assertNotIn("quillon::table", names)

    def test_the_ordering_skips_what_the_program_no_longer_has(self):
        names = startup_order.linker_names(NM_PLAIN, NM_READABLE)
        ran = ["quillon::start()", "gone()", "main", "quillon::start()"]
        self.assertEqual(startup_order.ordering(ran, names), ["_ZN7quillon5startEv", "main"])


if __name__ == "__main__":
    unittest.main()
