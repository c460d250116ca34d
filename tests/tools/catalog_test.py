"""Tests of stabbing_tools.catalog, the structure list the tools read from
`stabbing-compare --list --json`: what it says of each name, malformed
lists, where it comes from, and (given $STABBING_COMPARE) that the fixture
still agrees with the built one."""

import json
import os
import stat
import sys
import unittest
from unittest import mock

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from tools_path import FolderTest  # noqa: E402
from stabbing_tools import catalog  # noqa: E402

FIXTURE = os.path.join(HERE, "data", "catalog.json")
FAKE_COMPARE = os.path.join(HERE, "fake_stabbing_compare.py")


def fixture_text():
    with open(FIXTURE, encoding="utf-8") as source:
        return source.read()


class CatalogTest(unittest.TestCase):
    def setUp(self):
        self.catalog = catalog.read_file(FIXTURE)

    def test_what_the_list_says_of_each_name(self):
        c = self.catalog
        self.assertEqual(c.names[0], "index")
        self.assertEqual(c.own, ["index", "back-links", "brute-force", "forest",
                                 "compact-forest", "window-1.5", "window-2", "window-4",
                                 "window-16"])
        self.assertIn("iitii", c.peers)
        self.assertFalse(set(c.peers) & set(c.own))
        self.assertEqual(c.baselines, ["back-links", "brute-force"])
        self.assertEqual(c.packages()["libiitii-dev"], ["iit", "iitii"])
        # (name, peer, counts inspections, may be shared, why not, title)
        cases = [
            ("forest", False, True, False, "its queries share one work stack kept in "
             "the structure", "stabbing forest"),
            ("compact-forest", False, True, True, None, "compact stabbing forest"),
            ("window-2", False, True, False, "its queries mark the reported intervals "
             "in the records", "Chazelle window list"),
            ("back-links", False, False, True, None, "back-linked array"),
            ("index", False, False, True, None, None),
            ("iitii", True, False, False, None, None),
            # A name the list lacks comes from outside and promises nothing.
            ("no-such-structure", True, False, False, None, None),
        ]
        for name, peer, counts, shared, why, title in cases:
            with self.subTest(name=name):
                self.assertEqual(c.is_peer(name), peer)
                self.assertEqual(c.is_own(name), not peer)
                self.assertEqual(c.counts_inspections(name), counts)
                entry = c.get(name)
                self.assertEqual(entry is not None and entry.concurrent_queries, shared)
                self.assertEqual(c.serial_because(name), why)
                self.assertEqual(c.title(name), title)
        self.assertEqual(c.position("no-such-structure"), len(c.names))
        self.assertLess(c.position("forest"), c.position("compact-forest"))

    def test_malformed_lists_name_the_fault(self):
        good = json.loads(fixture_text())[0]
        cases = [
            ("", "not JSON"),
            ("{}", "not a JSON list"),
            ("[]", "no structure is listed"),
            ("[1]", "object 1: not an object"),
            (json.dumps([{k: v for k, v in good.items() if k != "peer"}]),
             "object 1: no \"peer\""),
            (json.dumps([dict(good, baseline="no")]), "object 1: \"baseline\" is not a bool"),
            (json.dumps([dict(good, title=3)]), "object 1: \"title\" is not a str"),
            (json.dumps([dict(good, name="")]), "object 1: an empty name"),
            (json.dumps([good, good]), "object 2: \"index\" is listed twice"),
        ]
        for text, message in cases:
            with self.subTest(message=message):
                with self.assertRaises(catalog.CatalogError) as raised:
                    catalog.parse(text, "list.json")
                self.assertIn(f"list.json: {message}", str(raised.exception))


class SourceTest(FolderTest):
    def script(self, text):
        path = self.write("compare", "#!/bin/sh\n" + text)
        os.chmod(path, os.stat(path).st_mode | stat.S_IXUSR)
        return path

    def test_from_a_file_or_from_what_stabbing_compare_prints(self):
        from_file = catalog.load(FIXTURE)
        from_compare = catalog.load(FAKE_COMPARE)
        self.assertEqual(from_compare.names, from_file.names)
        self.assertEqual(catalog.from_compare(FAKE_COMPARE).own, from_file.own)

    def test_a_list_that_cannot_be_had_says_why(self):
        cases = [
            (lambda: catalog.load(os.path.join(self.folder, "none.json")), "cannot read"),
            (lambda: catalog.from_compare(os.path.join(self.folder, "none")),
             "cannot run"),
            (lambda: catalog.from_compare(self.script("echo 'bad option' >&2; exit 2\n")),
             "--list --json: exit status 2: bad option"),
            (lambda: catalog.from_compare(self.script("echo '[{'\n")), "not JSON"),
        ]
        for load, message in cases:
            with self.subTest(message=message):
                with self.assertRaises(catalog.CatalogError) as raised:
                    load()
                self.assertIn(message, str(raised.exception))

    def test_the_executable_asked_for_then_the_environment(self):
        with mock.patch.dict(os.environ, {"STABBING_COMPARE": "/from/the/environment"}):
            self.assertEqual(catalog.compare_executable("/asked/for"), "/asked/for")
            self.assertEqual(catalog.compare_executable(), "/from/the/environment")
            # Named executables are not built, even to bring them up to date.
            self.assertEqual(catalog.compare_executable(up_to_date=True),
                             "/from/the/environment")


@unittest.skipUnless(os.environ.get("STABBING_COMPARE"), "STABBING_COMPARE is not set")
class BuiltListTest(unittest.TestCase):
    def test_the_built_list_reads_and_the_fixture_agrees_with_it(self):
        built = catalog.from_compare(os.environ["STABBING_COMPARE"])
        fixture = catalog.read_file(FIXTURE)
        self.assertIn("index", built.own)
        # The project's own structures of the fixture are those of the build,
        # field for field (the peers depend on what the build found).
        for name in fixture.own:
            with self.subTest(name=name):
                self.assertIn(name, built.own)
                self.assertEqual(vars(built.get(name)), vars(fixture.get(name)))


if __name__ == "__main__":
    unittest.main()
