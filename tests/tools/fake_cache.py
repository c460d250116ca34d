"""Builds a tiny cache in the layout tools/fetch-data writes, with a small
file of the right format for every dataset and a manifest that matches, so
that the tools can be tested without downloading anything."""

import gzip
import os

BED = "chr1\t0\t10\ta\nchr1\t4\t20\tb\nchr2\t100\t101\tc\n"
GFF = ("##gff-version 3\n"
       "2L\tFlyBase\tchromosome_arm\t1\t1000\t.\t.\t.\tID=2L\n"
       "2L\tFlyBase\tgene\t7\t90\t.\t+\t.\tID=g1\n"
       "2L\tFlyBase\texon\t7\t30\t.\t+\t.\tParent=g1\n")
TABLE = ("chr\tstart\tend\tstrand\tgene_name\tgene_id\ttranscript_name\ttranscript_id\t"
         "transcriptType\tannotationType\tannotationIDs\n"
         "1\t11\t50\t+\tG\tG1\tG-201\tT1\tprotein_coding\tgene\tNA\n"
         "1\t11\t20\t+\tG\tG1\tG-201\tT1\tprotein_coding\texon\tNA\n")
CONTENT = {"bed": BED, "gff": GFF, "table": TABLE}


def make_cache(folder, datasets):
    """Writes every dataset of datasets.DATASETS into folder with its
    manifest. Returns {dataset name: local path}."""
    rows, paths = {}, {}
    for dataset in datasets.DATASETS:
        path = datasets.local_path(folder, dataset)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        text = CONTENT[dataset.kind].encode()
        # mtime 0 keeps the compressed bytes, and so the SHA-256, the same.
        data = gzip.compress(text, mtime=0) if path.endswith(".gz") else text
        with open(path, "wb") as out:
            out.write(data)
        rows[dataset.name] = {
            "dataset": dataset.name, "package": dataset.package, "version": "1.0-1",
            "path": dataset.path, "deb_bytes": 1000, "sha256": datasets.sha256_of(path),
            "intervals": datasets.count_intervals(path, dataset.kind)}
        paths[dataset.name] = path
    datasets.write_manifest(folder, rows)
    return paths
