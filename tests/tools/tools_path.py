"""Where the tools are, with their package on sys.path for the tests (no
bytecode folders are written into the source tree), and the scratch folder
the tests write their files into."""

import os
import shutil
import sys
import tempfile
import unittest

sys.dont_write_bytecode = True
TOOLS = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                      "..", "..", "tools"))
sys.path.insert(0, os.path.join(TOOLS, "lib"))


class FolderTest(unittest.TestCase):
    """A test with a scratch folder of its own, self.folder, removed after it."""

    def setUp(self):
        self.folder = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.folder)

    def write(self, name, data):
        """A file of the folder holding data (text or bytes); its path."""
        path = os.path.join(self.folder, name)
        with open(path, "wb") as out:
            out.write(data.encode() if isinstance(data, str) else data)
        return path
