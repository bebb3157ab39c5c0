"""examples/dask_catalogue.py on a local cluster of two worker processes: its
JSON Lines are those of `vormel -r FOLDER --format json` over the same songs,
and its per-rule summary counts them."""

import collections
import json
import os
import subprocess
import sys

import pytest

from conftest import SOURCE_DIR

pytest.importorskip("dask", reason="Dask not found (Debian: python3-dask)")
distributed = pytest.importorskip("distributed",
                                  reason="distributed not found (Debian: python3-distributed)")
pytest.importorskip("pandas", reason="pandas not found (Debian: python3-pandas)")

EXAMPLE = SOURCE_DIR / "examples" / "dask_catalogue.py"


def run_example(*args):
    done = subprocess.run([sys.executable, str(EXAMPLE), *map(str, args)], capture_output=True,
                          text=True, env=dict(os.environ), check=False, timeout=240)
    return done


def written(path):
    return [json.loads(line) for line in path.read_text(encoding="utf-8").splitlines()]


def test_two_worker_processes_find_what_the_command_line_finds(catalogue, run_cli, tmp_path):
    folder = catalogue(200)
    status, objects = run_cli("-r", folder, keep_summary=True)
    assert sum(o["type"] == "file" for o in objects) == 200
    # The generated catalogue holds songs of every status the command line gives.
    assert {o["status"] for o in objects if o["type"] == "file"} >= {"checked", "data-error",
                                                                    "refused"}
    out = tmp_path / "findings.jsonl"
    done = run_example(folder, "--workers", 2, "--batch", 16, "-o", out)
    assert done.returncode == status, done.stderr
    assert written(out) == objects

    counts = collections.Counter(o["rule"] for o in objects if o["type"] == "finding")
    lines = done.stdout.splitlines()
    rule, count = counts.most_common(1)[0]
    assert lines[0].split()[:2] == [str(count), str(rule)]
    assert sum(int(line.split()[0]) for line in lines[:-1]) == sum(counts.values())
    assert lines[-1].startswith("200 songs: ")


def test_a_running_cluster_named_by_address_takes_the_songs_bytes(catalogue, run_cli, tmp_path):
    folder = catalogue(30)
    _, objects = run_cli("--set", "lowVelocity=30", "-r", folder, keep_summary=True)
    out = tmp_path / "findings.jsonl"
    with distributed.LocalCluster(n_workers=2, threads_per_worker=2, processes=True,
                                  dashboard_address=None) as cluster:
        done = run_example(folder, "--scheduler", cluster.scheduler_address, "--send-bytes",
                           "--set", "lowVelocity=30", "--batch", 4, "-o", out)
    assert done.returncode == objects[-1]["exit"], done.stderr
    assert written(out) == objects


def test_a_bad_setting_is_refused_before_any_cluster_starts(tmp_path):
    done = run_example(tmp_path, "--set", "errorLimit=0")
    assert done.returncode == 2
    assert 'outside the range of "errorLimit"' in done.stderr
