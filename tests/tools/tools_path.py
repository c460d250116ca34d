"""Where the tools are, with their package on sys.path for the tests; no
bytecode folders are written into the source tree."""

import os
import sys

sys.dont_write_bytecode = True
TOOLS = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                      "..", "..", "tools"))
sys.path.insert(0, os.path.join(TOOLS, "lib"))
