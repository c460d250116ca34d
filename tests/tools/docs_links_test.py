"""Every relative link of README.md and of the pages under docs/ names a file
that exists, and every page under docs/ is reached from the README or from
another page."""

import os
import re
import unittest

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
# [text](target) and ![alt](target), the target up to a space or ")".
LINK = re.compile(r"!?\[[^\]]*\]\(([^)\s]+)(?:\s+\"[^\"]*\")?\)")
FENCE = re.compile(r"^```.*?^```", re.S | re.M)


def pages():
    found = [os.path.join(ROOT, "README.md")]
    for folder, _dirs, files in os.walk(os.path.join(ROOT, "docs")):
        found += [os.path.join(folder, f) for f in sorted(files) if f.endswith(".md")]
    return found


def relative_links(page):
    """(target path without its #anchor) of every relative link outside code blocks."""
    with open(page, encoding="utf-8") as source:
        text = FENCE.sub("", source.read())
    for target in LINK.findall(text):
        if re.match(r"^[a-z][a-z0-9+.-]*:", target) or target.startswith("#"):
            continue
        yield target.split("#", 1)[0]


class LinksTest(unittest.TestCase):
    def test_every_relative_link_resolves(self):
        for page in pages():
            for target in relative_links(page):
                with self.subTest(page=os.path.relpath(page, ROOT), target=target):
                    path = os.path.normpath(os.path.join(os.path.dirname(page), target))
                    self.assertTrue(os.path.exists(path), path)

    def test_every_page_is_linked_from_another(self):
        linked = {os.path.normpath(os.path.join(os.path.dirname(page), target))
                  for page in pages() for target in relative_links(page)}
        for page in pages()[1:]:
            with self.subTest(page=os.path.relpath(page, ROOT)):
                self.assertTrue(page in linked, "no page links to it")


if __name__ == "__main__":
    unittest.main()
