"""stabbing.dask on a LocalCluster of worker processes on the loopback
address: each function's partitions, joined, are the in-memory function's
answer with the same dtypes; and what it refuses."""

import numpy as np
import pandas as pd
import pytest

import stabbing
from frame_cases import random_pair, rows_of

dd = pytest.importorskip("dask.dataframe")
distributed = pytest.importorskip("distributed")
import stabbing.dask  # noqa: E402  (needs dask)


@pytest.fixture(scope="module")
def client():
    with distributed.LocalCluster(n_workers=3, threads_per_worker=1, processes=True,
                                  host="127.0.0.1", dashboard_address=None,
                                  silence_logs=40) as cluster, \
            distributed.Client(cluster, timeout="60s") as connected:
        yield connected


CALLS = [("overlap", dict(how="inner")), ("overlap", dict(how="left", return_index=True,
                                                          return_overlap=True)),
         ("overlap", dict(how="inner", on=["strand"])), ("count_overlaps", {}),
         ("coverage", {}), ("closest", dict(k=2, return_index=True))]


@pytest.mark.parametrize("name, options", CALLS, ids=[f"{n} {o}" for n, o in CALLS])
def test_partitions_answer_as_the_whole_frame(client, name, options):
    random = np.random.default_rng(len(name) + len(options))
    df1, df2 = random_pair(random, allow_empty=False, null_rows=True)
    df1 = pd.concat([df1] * 20, ignore_index=True)  # partitions matching nothing, too
    ddf1 = dd.from_pandas(df1, npartitions=7)
    computed = getattr(stabbing.dask, name)(ddf1, df2, **options).compute(timeout=120)
    expected = getattr(stabbing, name)(df1, df2, **options)
    assert list(computed.columns) == list(expected.columns)
    assert computed.dtypes.to_dict() == expected.dtypes.to_dict()
    if name in ("count_overlaps", "coverage"):  # ddf1's index kept
        assert computed.index.tolist() == list(range(len(df1)))
    if "return_index" in options:  # positions differ by partition; labels do not
        computed, expected = (f.drop(columns=["index_"]) if name == "closest" else f
                              for f in (computed, expected))
        if name == "closest":
            computed, expected = (f.drop(columns=["index"]) for f in (computed, expected))
    assert rows_of(computed.reset_index(drop=True)) == rows_of(expected)


def test_an_index_built_once_is_shipped(client):
    random = np.random.default_rng(2)
    df1, df2 = random_pair(random, allow_empty=False)
    index = stabbing.IntervalIndex.from_frame(df2)
    ddf1 = dd.from_pandas(df1, npartitions=3)
    computed = stabbing.dask.count_overlaps(ddf1, df2, index=index).compute()
    assert computed["count"].tolist() == stabbing.count_overlaps(df1, df2)["count"].tolist()


def test_refusals():
    df = pd.DataFrame({"chrom": ["a"], "start": [1], "end": [5]})
    ddf = dd.from_pandas(df, npartitions=1)
    with pytest.raises(TypeError, match="Dask DataFrame"):
        stabbing.dask.overlap(df, df)
    with pytest.raises(ValueError, match="'inner' or 'left'"):
        stabbing.dask.overlap(ddf, df, how="outer")
    with pytest.raises(ValueError, match="needs df2"):
        stabbing.dask.closest(ddf, None)
