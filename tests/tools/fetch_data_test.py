"""Tests of tools/fetch-data on a tiny cache: counting, the manifest,
verification, and fetching only what is missing. Nothing is downloaded: the
download step is replaced wherever a test could reach it."""

import contextlib
import gzip
import io
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import fake_cache  # noqa: E402
from tools_path import TOOLS  # noqa: E402
from stabbing_tools import datasets, fetch_data  # noqa: E402
TOOL = os.path.join(TOOLS, "fetch-data")


class FetchDataTest(unittest.TestCase):
    def setUp(self):
        self.cache = tempfile.mkdtemp()
        self.paths = fake_cache.make_cache(self.cache, datasets)
        self.downloads = []
        # Any attempt to download fails the test instead of reaching apt.
        self.saved = fetch_data.fetch_package, fetch_data.ensure_package_lists
        fetch_data.fetch_package = self.fake_fetch_package
        fetch_data.ensure_package_lists = lambda packages: None

    def tearDown(self):
        fetch_data.fetch_package, fetch_data.ensure_package_lists = self.saved
        shutil.rmtree(self.cache)

    def fake_fetch_package(self, cache, package, wanted):
        self.downloads.append((package, sorted(d.name for d in wanted)))
        rows = {}
        for dataset in wanted:
            path = datasets.local_path(cache, dataset)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w", encoding="utf-8") as out:
                out.write(fake_cache.BED)
            rows[dataset.name] = {"dataset": dataset.name, "package": package,
                                  "version": "2.0-1", "path": dataset.path,
                                  "deb_bytes": 5, "sha256": datasets.sha256_of(path),
                                  "intervals": 3}
        return rows

    def check(self):
        return subprocess.run([sys.executable, TOOL, "--cache", self.cache, "--check"],
                              text=True, capture_output=True, check=False)

    def fetch(self):
        with contextlib.redirect_stdout(io.StringIO()), \
                contextlib.redirect_stderr(io.StringIO()) as errors:
            status = fetch_data.fetch(self.cache)
        return status, errors.getvalue()

    def test_counts_only_data_lines(self):
        cases = [
            ("a.bed", "bed", "track name=x\n# note\n\nchr1\t0\t5\nbrowser x\nchr1\t2\t9\tn\n"
             "chr1\t3\n", 2),
            ("a.gff", "gff", fake_cache.GFF + "2L\tbad line\n##FASTA\n>2L\nACGT\n", 3),
            ("a.tsv", "table", fake_cache.TABLE, 2),
            ("a.bed.gz", "bed", fake_cache.BED, 3),
        ]
        for name, kind, text, expected in cases:
            with self.subTest(name=name):
                path = os.path.join(self.cache, name)
                data = text.encode()
                if name.endswith(".gz"):
                    data = gzip.compress(data)
                with open(path, "wb") as out:
                    out.write(data)
                self.assertEqual(datasets.count_intervals(path, kind), expected)

    def test_intact_cache_verifies_and_fetches_nothing(self):
        result = self.check()
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn(f"all {len(datasets.DATASETS)} datasets verified", result.stdout)
        self.assertEqual(self.fetch()[0], 0)
        self.assertEqual(self.downloads, [])

    def test_damaged_or_missing_file_is_detected(self):
        target = datasets.DATASETS[0].name

        def append_byte(path):
            with open(path, "ab") as out:
                out.write(b"x")

        cases = [(append_byte, f"{target}: SHA-256 mismatch"),
                 (os.remove, f"{target}: {self.paths[target]} is missing")]
        for damage, message in cases:
            with self.subTest(damage=damage.__name__):
                fake_cache.make_cache(self.cache, datasets)
                damage(self.paths[target])
                result = self.check()
                self.assertEqual(result.returncode, 1)
                self.assertIn(message, result.stderr)
                # Only the damaged dataset is reported.
                self.assertEqual(result.stderr.count("fetch-data:"), 1, result.stderr)

    def test_fetches_only_the_package_of_a_damaged_file_and_records_it(self):
        snps = next(d for d in datasets.DATASETS if d.name == "snps")
        with open(self.paths["snps"], "ab") as out:
            out.write(b"\0")
        status, errors = self.fetch()
        self.assertEqual(status, 0)
        self.assertIn("snps: SHA-256 mismatch", errors)
        self.assertEqual(self.downloads, [(snps.package, ["snps"])])
        rows = datasets.read_manifest(self.cache)
        self.assertEqual(rows["snps"]["version"], "2.0-1")
        self.assertEqual(rows["snps"]["sha256"], datasets.sha256_of(self.paths["snps"]))
        self.assertEqual(len(rows), len(datasets.DATASETS))  # the others are kept
        self.assertEqual(self.check().returncode, 0)

    def test_dataset_missing_from_the_manifest_is_fetched_with_its_package(self):
        rows = datasets.read_manifest(self.cache)
        del rows["refseq-genes-hg38"]
        datasets.write_manifest(self.cache, rows)
        self.assertIn("refseq-genes-hg38: not in the manifest", self.check().stderr)
        self.fetch()
        self.assertEqual(self.downloads, [("chromhmm-example", ["refseq-genes-hg38"])])

    def test_a_fresh_cache_is_fetched_without_a_line_per_dataset(self):
        shutil.rmtree(self.cache)
        os.makedirs(self.cache)
        with contextlib.redirect_stdout(io.StringIO()) as output, \
                contextlib.redirect_stderr(io.StringIO()) as errors:
            status = fetch_data.fetch(self.cache)
        self.assertEqual(status, 0)
        # (The stand-in's bytes differ from the known ones: a note per file.)
        self.assertNotIn("not in the manifest", errors.getvalue())
        self.assertNotIn("missing", errors.getvalue())
        count = len(datasets.DATASETS)
        self.assertIn(f"fetch-data: {count} of {count} datasets are not in the cache yet, "
                      "to be fetched: refseq-exons-hg38 ", output.getvalue())
        self.assertEqual(sorted(name for _package, names in self.downloads for name in names),
                         sorted(d.name for d in datasets.DATASETS))
        # A damaged file among new ones is still reported as damaged.
        with open(self.paths["snps"], "ab") as out:
            out.write(b"x")
        rows = datasets.read_manifest(self.cache)
        del rows["exome-targets"]
        datasets.write_manifest(self.cache, rows)
        os.remove(self.paths["exome-targets"])
        damaged = datasets.sha256_of(self.paths["snps"])
        status, errors = self.fetch()
        self.assertEqual(status, 0)
        self.assertIn(f"fetch-data: snps: SHA-256 mismatch: {self.paths['snps']} has "
                      f"{damaged}, the manifest says {rows['snps']['sha256']}", errors)
        self.assertNotIn("exome-targets: not in the manifest", errors)

    def test_malformed_manifest_is_an_error(self):
        manifest = os.path.join(self.cache, datasets.MANIFEST)
        for text in ["dataset\tpackage\n", "\t".join(datasets.MANIFEST_COLUMNS)
                     + "\nsnps\tpython3-pybedtools\n"]:
            with self.subTest(text=text):
                with open(manifest, "w", encoding="utf-8") as out:
                    out.write(text)
                result = self.check()
                self.assertEqual(result.returncode, 1)
                self.assertIn("MANIFEST.tsv", result.stderr)


if __name__ == "__main__":
    unittest.main()
