"""Process tests of tools/run-experiment's command line: every rejected
option exits with status 2 before anything is built or run."""

import os
import subprocess
import unittest

TOOL = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools",
                    "run-experiment")


def run(*arguments):
    return subprocess.run(["bash", TOOL, *arguments], text=True, capture_output=True,
                          check=False, timeout=30)


class RunExperimentOptionsTest(unittest.TestCase):
    def test_help_prints_the_usage_only(self):
        for flag in ("-h", "--help"):
            result = run(flag)
            self.assertEqual(result.returncode, 0)
            self.assertTrue(result.stdout.startswith("usage: tools/run-experiment"),
                            result.stdout)
            self.assertEqual(result.stderr, "")
            # Nothing of the script itself: no comment or code lines.
            self.assertNotIn("#", result.stdout)
            self.assertNotIn("set -", result.stdout)
            for option in ("--sizes", "--iterations", "--queries", "--output-dir",
                           "--update-docs"):
                self.assertIn(option, result.stdout)

    def test_missing_or_malformed_values_exit_with_2(self):
        cases = [
            (["--sizes"], "--sizes needs a value"),
            (["--sizes", ""], "at least one size"),
            (["--sizes", "1000 10x"], "not '10x'"),
            (["--sizes", "1000 0"], "not '0'"),
            (["--iterations"], "--iterations needs a value"),
            (["--iterations", "0"], "not '0'"),
            (["--iterations", "-3"], "not '-3'"),
            (["--iterations", "2.5"], "not '2.5'"),
            (["--queries", "abc"], "not 'abc'"),
            (["--queries", "1e3"], "not '1e3'"),
            (["--queries", "9999999999"], "not '9999999999'"),
            (["-o"], "-o needs a value"),
            (["--output-dir", ""], "needs a folder"),
            (["--update-docs", "--bogus"], "unknown argument '--bogus'"),
            (["1000"], "unknown argument '1000'"),
            # The last option is checked too, after valid ones.
            (["--sizes", "1000", "--iterations", "3", "--queries"], "--queries needs a value"),
        ]
        for arguments, message in cases:
            with self.subTest(arguments=arguments):
                result = run(*arguments)
                self.assertEqual(result.returncode, 2, result.stderr)
                self.assertIn(message, result.stderr)
                self.assertEqual(result.stdout, "")


if __name__ == "__main__":
    unittest.main()
