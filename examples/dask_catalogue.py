#!/usr/bin/env python3
"""Checks every song below a folder on a Dask cluster.

    python3 examples/dask_catalogue.py songs/ -o findings.jsonl
    python3 examples/dask_catalogue.py songs/ --scheduler tcp://scheduler:8786 -o findings.jsonl

The songs are those `vormel -r songs/` checks (*.mid, *.midi, *.kar, *.rmi
below the folder, in any case, in byte order of their paths), cut into
batches of --batch songs, one Dask task a batch. Without --scheduler a
LocalCluster of --workers worker processes runs on this machine; with it,
the tasks go to the cluster whose scheduler is at that address. Each worker
needs the module vormel (PYTHONPATH=<build>/python) and, unless --send-bytes,
the folder at the same path.

The findings are gathered into a pandas DataFrame, written as JSON Lines in
the form of `vormel --no-config -r songs/ --format json` (each song's
findings, then its file object; a summary object last), and summed up by rule
on stdout. From a program or a notebook, catalogue_frames(list_songs(folder),
client) gives the DataFrames of the findings and of the files.
"""

from __future__ import annotations

import argparse
import json
import os
import sys
import time

SONG_EXTENSIONS = (".mid", ".midi", ".kar", ".rmi")


def list_songs(folder: str) -> list[str]:
    """The songs below folder as `vormel -r` finds them, their paths as it names them."""
    root = folder if folder.endswith("/") else folder + "/"
    found: list[str] = []

    def walk(directory: str) -> None:
        with os.scandir(directory) as entries:
            for entry in entries:
                # Folder links are not followed; a file link, even one that
                # leads nowhere, is a song (that cannot be opened).
                if entry.is_dir():
                    if not entry.is_symlink():
                        walk(entry.path)
                elif entry.name.lower().endswith(SONG_EXTENSIONS) and (
                        entry.is_file() or entry.is_symlink()):
                    found.append(entry.path)

    walk(root)
    return sorted(found, key=os.fsencode)


def check_batch(songs, settings_record: bytes, voices_path: str | None):
    """Checks a batch of songs (paths, or (path, bytes) pairs) on a worker.

    Returns its JSON Lines as `vormel --format json` prints them (each song's
    findings, then its file object) in UTF-8, its findings as a DataFrame and
    its file objects: one text and one frame go back rather than a dict per
    finding, which Dask would send one by one. It imports vormel on the
    worker, and loads the voice list once a batch.
    """
    import pandas as pd

    import vormel

    settings = vormel.Settings.from_record(settings_record)
    voices = vormel.VoiceList(voices_path) if voices_path else None
    encode = json.JSONEncoder(ensure_ascii=False, separators=(",", ":")).encode
    lines: list[str] = []
    columns: dict[str, list] = {name: [] for name in FINDING_COLUMNS}
    files: list[dict] = []
    for song in songs:
        try:
            if isinstance(song, tuple):
                result = vormel.check(song[1], settings, voices, name=song[0])
            else:
                result = vormel.check(song, settings, voices)
        except vormel.SongError as error:
            result = error.result
        lines.extend(encode(o) + "\n" for o in result.as_dicts())
        for name, values in result.findings.as_columns().items():
            columns[name].extend(values)
        files.append(result.as_dict())
    return "".join(lines).encode(), pd.DataFrame(columns, columns=FINDING_COLUMNS), files


def batches(songs: list[str], size: int) -> list[list[str]]:
    return [songs[i:i + size] for i in range(0, len(songs), size)]


def read_batch(paths: list[str]) -> list[tuple[str, bytes]]:
    out = []
    for path in paths:
        try:
            with open(path, "rb") as file:
                out.append((path, file.read()))
        except OSError:
            # Left to the worker, whose check says why it cannot be opened.
            out.append(path)
    return out


def catalogue(songs: list[str], client, settings_record: bytes, voices_path: str | None = None,
              batch: int = 100, send_bytes: bool = False):
    """Checks the songs on the client's cluster, one task a batch.

    Returns the JSON Lines of each batch in the songs' order (UTF-8 bytes),
    the DataFrame of all findings and the DataFrame of the files.
    """
    import pandas as pd

    futures = []
    for paths in batches(songs, batch):
        work = read_batch(paths) if send_bytes else paths
        futures.append(client.submit(check_batch, work, settings_record, voices_path,
                                     pure=False))
    parts = client.gather(futures)
    texts = [part[0] for part in parts]
    findings = (pd.concat([part[1] for part in parts], ignore_index=True) if parts
                else pd.DataFrame(columns=FINDING_COLUMNS))
    files = pd.DataFrame.from_records([file for part in parts for file in part[2]],
                                      columns=FILE_COLUMNS)
    return texts, findings, files


FINDING_COLUMNS = ["type", "file", "rule", "severity", "counts_as_error", "track", "channel",
                   "tick", "position", "offset", "event", "message", "field"]
FILE_COLUMNS = ["type", "file", "status", "reason", "smf_format", "errors", "warnings", "infos",
                "left_out", "in_baseline", "max_polyphony", "max_polyphony_position", "exit"]


def catalogue_frames(songs: list[str], client, settings_record: bytes | None = None, **options):
    """The findings and the files of the songs as DataFrames (settings: the defaults)."""
    import vormel

    record = settings_record if settings_record is not None else vormel.Settings().record()
    _, findings, files = catalogue(songs, client, record, **options)
    return findings, files


def summary_object(files) -> dict:
    """The summary object `vormel --format json` ends with."""
    count = files["status"].value_counts() if len(files) else {}
    total = (lambda key: int(files[key].sum()) if len(files) else 0)
    return {
        "type": "summary",
        "files": len(files),
        "checked": int(count.get("checked", 0)),
        "data_error": int(count.get("data-error", 0)),
        "aborted": int(count.get("aborted", 0)),
        "refused": int(count.get("refused", 0)),
        "errors": total("errors"),
        "warnings": total("warnings"),
        "infos": total("infos"),
        "left_out": total("left_out"),
        "in_baseline": total("in_baseline"),
        "exit": int(files["exit"].max()) if len(files) else 2,
    }


def rule_summary(findings) -> str:
    """One line per rule that fired: count, number, name, severity; most frequent first."""
    import vormel

    names = {rule.number: rule.name for rule in vormel.rules()}
    if findings.empty:
        return "no findings\n"
    counts = (findings.groupby(["rule", "severity"]).size().reset_index(name="count")
              .sort_values(["count", "rule"], ascending=[False, True]))
    return "".join(f"{row.count:8d}  {row.rule:3d}  {names.get(row.rule, ''):28s}  {row.severity}\n"
                   for row in counts.itertuples())


def write_json_lines(texts: list[bytes], summary: dict, path: str) -> None:
    with open(path, "wb") as out:
        out.writelines(texts)
        out.write(json.dumps(summary, ensure_ascii=False, separators=(",", ":")).encode() + b"\n")


def main(argv: list[str] | None = None) -> int:
    parser = argparse.ArgumentParser(
        description="Checks every song below FOLDER on a Dask cluster.")
    parser.add_argument("folder", metavar="FOLDER")
    parser.add_argument("--scheduler", metavar="ADDRESS",
                        help="the scheduler of a running cluster, e.g. tcp://host:8786; "
                             "default: a LocalCluster on this machine")
    parser.add_argument("--workers", type=int, default=2,
                        help="worker processes of the LocalCluster (default 2)")
    parser.add_argument("--threads", type=int, default=1,
                        help="threads of each LocalCluster worker (default 1)")
    parser.add_argument("--batch", type=int, default=100, help="songs a task (default 100)")
    parser.add_argument("--set", action="append", default=[], metavar="FIELD=VALUE",
                        help="a settings field, as vormel --set takes it")
    parser.add_argument("--voices", metavar="FILE",
                        help="a voice information file, at the same path on every worker")
    parser.add_argument("--send-bytes", action="store_true",
                        help="read the songs here and send their bytes with the tasks, for "
                             "workers that do not see the folder")
    parser.add_argument("-o", "--output", metavar="FILE.jsonl",
                        help="write the JSON Lines here (default: none)")
    args = parser.parse_args(argv)

    import vormel
    from distributed import Client, LocalCluster

    try:
        settings = vormel.as_settings(args.set)
    except ValueError as error:
        print(f"dask_catalogue: {error}", file=sys.stderr)
        return 2
    if not os.path.isdir(args.folder):
        print(f"dask_catalogue: {args.folder}: not a folder", file=sys.stderr)
        return 2
    songs = list_songs(args.folder)

    started = time.monotonic()
    if args.scheduler:
        client = Client(args.scheduler)
        cluster = None
    else:
        cluster = LocalCluster(n_workers=args.workers, threads_per_worker=args.threads,
                               processes=True, dashboard_address=None)
        client = Client(cluster)
    try:
        ready = time.monotonic()
        texts, findings, files = catalogue(songs, client, settings.record(), args.voices,
                                           max(1, args.batch), args.send_bytes)
        done = time.monotonic()
    finally:
        client.close()
        if cluster is not None:
            cluster.close()

    summary = summary_object(files)
    if args.output:
        write_json_lines(texts, summary, args.output)
    sys.stdout.write(rule_summary(findings))
    print(f"{summary['files']} songs: {summary['checked']} checked, {summary['data_error']} "
          f"data-error, {summary['aborted']} aborted, {summary['refused']} refused; "
          f"{summary['errors']} errors, {summary['warnings']} warnings, {summary['infos']} infos")
    rate = len(songs) / (done - ready) if done > ready else 0.0
    print(f"checked in {done - ready:.2f} s ({rate:.0f} songs/s), cluster ready in "
          f"{ready - started:.2f} s", file=sys.stderr)
    return summary["exit"]


if __name__ == "__main__":
    sys.exit(main())
