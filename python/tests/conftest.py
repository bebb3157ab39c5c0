"""What the Python tests share: the built program and song writer (named by
ctest through VORMEL_CLI and VORMEL_MAKE_SONGS), songs built in code, and the
program's JSON output to compare with."""

import json
import os
import subprocess
from pathlib import Path

import pytest

SOURCE_DIR = Path(os.environ.get("VORMEL_SOURCE_DIR", Path(__file__).resolve().parents[2]))
DEMO_SONG = SOURCE_DIR / "examples" / "demo.mid"


def _tool(variable):
    path = os.environ.get(variable)
    if not path or not os.access(path, os.X_OK):
        pytest.skip(f"{variable} does not name a built program (ctest sets it)")
    return path


@pytest.fixture(scope="session")
def cli():
    return _tool("VORMEL_CLI")


@pytest.fixture(scope="session")
def make_songs():
    return _tool("VORMEL_MAKE_SONGS")


@pytest.fixture(scope="session")
def cases(make_songs, tmp_path_factory):
    """The folder of the song cases tools/make_song_folder.cpp builds."""
    folder = tmp_path_factory.mktemp("cases")
    subprocess.run([make_songs, "cases", str(folder)], check=True)
    return folder


@pytest.fixture(scope="session")
def catalogue(make_songs, tmp_path_factory):
    """Generated songs below nested folders, a few broken, for runs over many songs."""

    def make(count, events=300):
        folder = tmp_path_factory.mktemp("catalogue")
        subprocess.run([make_songs, "catalogue", str(folder), str(count), str(events)],
                       check=True)
        return folder

    return make


def json_objects(text, keep_summary=False):
    objects = [json.loads(line) for line in text.splitlines() if line]
    return [o for o in objects if keep_summary or o["type"] != "summary"]


@pytest.fixture(scope="session")
def run_cli(cli, tmp_path_factory):
    """Runs the program with --no-config --format json; its exit status and objects."""
    home = tmp_path_factory.mktemp("config")

    def run(*args, cwd=None, keep_summary=False):
        env = dict(os.environ, XDG_CONFIG_HOME=str(home))
        done = subprocess.run([cli, "--no-config", "--format", "json", *map(str, args)],
                              cwd=cwd, env=env, capture_output=True, check=False)
        return done.returncode, json_objects(done.stdout.decode(), keep_summary)

    return run
