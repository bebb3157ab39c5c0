"""Checks side by side: eight threads of one process give the results of one,
whichever songs run at the same time, with one Settings and VoiceList shared."""

from concurrent.futures import ThreadPoolExecutor

import vormel
from conftest import DEMO_SONG, SOURCE_DIR


def song_paths(folder):
    return sorted(p for p in folder.rglob("*") if p.is_file())


def objects(song, settings=None, voices=None, **name):
    try:
        return vormel.check(song, settings, voices, **name).as_dicts()
    except vormel.SongError as error:
        return error.result.as_dicts()


def results(paths, settings, voices):
    return [objects(path, settings, voices) for path in paths]


def test_eight_threads_give_the_results_of_one(cases, catalogue):
    paths = song_paths(cases) + song_paths(catalogue(48, 2000)) + [DEMO_SONG]
    settings = vormel.Settings().set("lowVelocity=20")
    voices = vormel.VoiceList(str(SOURCE_DIR / "data" / "sample.vif"))
    alone = results(paths, settings, voices)
    # Each thread starts at another song and goes round all of them.
    starts = range(0, 8 * 7, 7)
    with ThreadPoolExecutor(max_workers=8) as pool:
        side = list(pool.map(
            lambda start: results(paths[start:] + paths[:start], settings, voices), starts))
    for start, got in zip(starts, side):
        assert got[len(paths) - start:] + got[:len(paths) - start] == alone
    # Bytes too: a bytearray is copied before the lock is given up.
    data = [bytearray(p.read_bytes()) for p in paths[:20]]
    with ThreadPoolExecutor(max_workers=8) as pool:
        checked = list(pool.map(lambda b: objects(b, name="S"), data))
    assert checked == [objects(bytes(b), name="S") for b in data]
