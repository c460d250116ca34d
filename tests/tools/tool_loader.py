"""Imports the extensionless Python tools of tools/ as modules, so that tests
can call their parts directly."""

import importlib.machinery
import os
import types

TOOLS = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                      "..", "..", "tools"))


def load_tool(name):
    """The tool tools/NAME as a module named NAME with '-' read as '_'."""
    path = os.path.join(TOOLS, name)
    loader = importlib.machinery.SourceFileLoader(name.replace("-", "_"), path)
    module = types.ModuleType(loader.name)
    module.__file__ = path
    loader.exec_module(module)
    return module
