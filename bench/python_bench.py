#!/usr/bin/env python3
"""Songs per second through the Python module: one thread, eight threads of one
process, and a LocalCluster of two worker processes, over a generated
catalogue (make_song_folder, no broken songs) and copies of the demo song.

    PYTHONPATH=build/release/python /usr/bin/python3 bench/python_bench.py \
        build/release/make_song_folder [SONGS [EVENTS [REPEATS]]]

Defaults: 1000 songs of 2000 events (random songs: hundreds of findings
each), then five times as many copies of examples/demo.mid (four findings
each); median of 3 repeats. Two figures each:
"check", every song checked and its findings counted (they stay the
library's records); "catalogue", what examples/dask_catalogue.py does with
each batch of 100 songs (the JSON Lines text, the findings' DataFrame and the
file objects), gathered in the songs' order. The cluster's start is left out
and shown apart. The command line's `-r DIR --format json` with -j 1 and -j 8
is timed too, for comparison.
"""

import os
import statistics
import subprocess
import sys
import tempfile
import time
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

import vormel

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent / "examples"))
import dask_catalogue  # noqa: E402


def check_count(path):
    return len(vormel.check(path).findings)


def count_batch(paths):
    import vormel as module

    return sum(len(module.check(p).findings) for p in paths)


def timed(run, repeats):
    times, result = [], None
    for _ in range(repeats):
        started = time.monotonic()
        result = run()
        times.append(time.monotonic() - started)
    return statistics.median(times), result


def measure(paths, repeats, cli, folder):
    record = vormel.Settings().record()
    parts = dask_catalogue.batches(paths, 100)

    def show(mode, took, base=None):
        ratio = f"  speed-up {base / took:.2f}" if base else ""
        print(f"  {mode:30s} {took:7.2f} s  {len(paths) / took:8.0f} songs/s{ratio}")

    one, counts = timed(lambda: [check_count(p) for p in paths], repeats)
    print(f"  ({sum(counts)} findings)")
    show("one thread, check", one)
    one_catalogue, _ = timed(
        lambda: [dask_catalogue.check_batch(b, record, None) for b in parts], repeats)
    show("one thread, catalogue", one_catalogue)
    with ThreadPoolExecutor(max_workers=8) as pool:
        eight, threaded = timed(lambda: list(pool.map(check_count, paths)), repeats)
        assert threaded == counts
        show("eight threads, check", eight, one)
        eight_catalogue, _ = timed(lambda: list(pool.map(
            lambda b: dask_catalogue.check_batch(b, record, None), parts)), repeats)
        show("eight threads, catalogue", eight_catalogue, one_catalogue)

    from distributed import Client, LocalCluster

    started = time.monotonic()
    with LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                      dashboard_address=None) as cluster, Client(cluster) as client:
        ready = time.monotonic() - started
        counted, total = timed(lambda: sum(client.gather(
            [client.submit(count_batch, b, pure=False) for b in parts])), repeats)
        assert total == sum(counts)
        show("two workers, check", counted, one)
        gathered, (_, findings, _) = timed(
            lambda: dask_catalogue.catalogue(paths, client, record), repeats)
        assert len(findings) == sum(counts)
        show("two workers, catalogue", gathered, one_catalogue)
    print(f"  (the cluster started in {ready:.2f} s)")

    if cli.exists():
        for jobs in (1, 8):
            command = [str(cli), "--no-config", "-r", folder, "--format", "json", "-j", str(jobs)]
            took, _ = timed(lambda: subprocess.run(command, stdout=subprocess.DEVNULL,
                                                   stderr=subprocess.DEVNULL), repeats)
            show(f"vormel -r --format json -j {jobs}", took)


def main():
    make_songs = sys.argv[1]
    songs = int(sys.argv[2]) if len(sys.argv) > 2 else 1000
    events = int(sys.argv[3]) if len(sys.argv) > 3 else 2000
    repeats = int(sys.argv[4]) if len(sys.argv) > 4 else 3
    cli = Path(make_songs).with_name("vormel")
    print(f"{os.cpu_count()} cores, median of {repeats}")
    with tempfile.TemporaryDirectory() as folder:
        subprocess.run([make_songs, "catalogue", folder, str(songs), str(events), "0"], check=True)
        print(f"{songs} generated songs of {events} events:")
        measure(dask_catalogue.list_songs(folder), repeats, cli, folder)
    with tempfile.TemporaryDirectory() as folder:
        demo = (HERE.parent / "examples" / "demo.mid").read_bytes()
        for i in range(5 * songs):
            path = Path(folder) / f"d{i % 10}" / f"S{i:05d}.mid"
            path.parent.mkdir(exist_ok=True)
            path.write_bytes(demo)
        print(f"{5 * songs} copies of examples/demo.mid:")
        measure(dask_catalogue.list_songs(folder), repeats, cli, folder)


if __name__ == "__main__":
    main()
