"""Checks Standard MIDI Files for the RQ extended-MIDI sound set.

    import vormel
    result = vormel.check("song.mid")
    for finding in result.findings:
        print(finding.position, finding.severity, finding.message)

A check answers the findings of the song (a FindingList of objects with the
keys of the JSON finding objects of ``vormel --format json`` as attributes,
and ``as_dict()``)
and the file's facts (status, reason, format, counts, maximum polyphony,
exit status). ``repair()`` also runs the repair passes and hands back the
repaired copy's bytes. No call writes a file or reads the settings directory.

Checks run without the interpreter's lock: threads of one process check
songs side by side. Settings and voice lists are read-only while a check
uses them and may be shared between threads.
"""

from __future__ import annotations

import os
from collections.abc import Iterable, Mapping

from ._vormel import (
    Finding,
    FindingList,
    Repair,
    RepairChange,
    RepairPass,
    Result,
    Rule,
    Settings,
    VoiceList,
    VoiceListError,
    _check_bytes,
    _check_file,
    repair_passes,
    rules,
    version,
)

__all__ = [
    "Finding",
    "FindingList",
    "Repair",
    "RepairChange",
    "RepairPass",
    "Result",
    "Rule",
    "Settings",
    "SongError",
    "VoiceList",
    "VoiceListError",
    "as_settings",
    "check",
    "repair",
    "repair_passes",
    "rules",
    "version",
]

__version__ = version()


class SongError(Exception):
    """A song that cannot be checked: it cannot be opened, or has no valid header.

    The command line gives such a file the status "refused" and exit status 2.
    ``reason`` is the command line's reason, ``result`` the file's result (its
    facts, and for a refused header its finding of rule 0), as a catalogue
    keeps it.
    """

    def __init__(self, result: Result) -> None:
        super().__init__(f"{result.file}: {result.reason}")
        self.result = result
        self.reason = result.reason

    def __reduce__(self):
        # Raised in a task of a cluster, it is pickled back to the client.
        return (SongError, (self.result,))


def _setting_value(value: object) -> str:
    if isinstance(value, bool):
        return str(int(value))
    if isinstance(value, (str, int)):
        return str(value)
    if isinstance(value, Iterable):
        return ",".join(_setting_value(v) for v in value)
    raise TypeError(f"a setting's value is a number, a text or a list, not {value!r}")


def as_settings(given: object = None) -> Settings:
    """The settings a check takes, from any of the forms ``check()`` takes.

    None: the built-in defaults (those of ``vormel --no-config``). A Settings:
    a copy of it. A mapping of field names to values (a list for an array
    field), a text "FIELD=VALUE" or a list of such texts: the defaults with
    those fields set as ``--set`` sets them. Bytes: the 408-byte record of a
    preference file. A bad field or value raises ValueError with the command
    line's reason.
    """
    if given is None:
        return Settings()
    if isinstance(given, Settings):
        return given.copy()
    if isinstance(given, (bytes, bytearray, memoryview)):
        return Settings.from_record(bytes(given))
    chosen = Settings()
    if isinstance(given, str):
        chosen.set(given)
    elif isinstance(given, Mapping):
        for field, value in given.items():
            chosen.set(f"{field}={_setting_value(value)}")
    elif isinstance(given, Iterable):
        for assignment in given:
            chosen.set(assignment)
    else:
        raise TypeError(f"settings are a mapping, texts, bytes or Settings, not {given!r}")
    return chosen


def _voices(given: object) -> VoiceList | None:
    if given is None or isinstance(given, VoiceList):
        return given
    return VoiceList(os.fsdecode(os.fspath(given)))


def _run(song, chosen, voices, name, fail_on, repair):
    voice_list = _voices(voices)
    if isinstance(song, (bytes, bytearray, memoryview)):
        result = _check_bytes(song, "<bytes>" if name is None else name, chosen, voice_list,
                              fail_on, repair)
    elif isinstance(song, (str, os.PathLike)):
        if name is not None:
            raise TypeError("name is for a song given as bytes; a path names itself")
        result = _check_file(os.fsencode(song), chosen, voice_list, fail_on, repair)
    else:
        raise TypeError(f"a song is a path or the bytes of its file, not {song!r}")
    if result.status == "refused":
        raise SongError(result)
    return result


def check(song, settings=None, voices=None, *, name=None, fail_on="error"):
    """Checks a song: a path (str or os.PathLike), or the bytes of its file.

    settings: any form ``vormel.as_settings()`` takes. voices: a VoiceList, or
    the path of a voice information file (*.vif) to load; loading one list
    for many checks is quicker. name: for a song given as bytes, what its
    findings call it (default "<bytes>"). fail_on: "error", "warning" or
    "never", as --fail-on, for the result's exit status.

    Raises SongError for a song that cannot be checked, ValueError for a bad
    setting, VoiceListError for a voice list that cannot be read.
    """
    # A check only reads its settings: a Settings given needs no copy.
    chosen = settings if settings is None or isinstance(settings, Settings) else as_settings(
        settings)
    return _run(song, chosen, voices, name, fail_on, False)


def repair(song, settings=None, voices=None, *, passes="all", name=None, fail_on="error"):
    """Checks a song and runs repair passes on it, as ``--adjust PASSES``.

    passes: "all", a pass name, or a list of names from ``repair_passes()``;
    they are chosen over those the settings choose. The result's ``repair``
    holds the report (``passes``, ``changes``) and, when a pass changed the
    song, the repaired file's bytes (``copy``). No file is written. Raises as
    ``check()`` does, and ValueError for an unknown pass.
    """
    chosen = as_settings(settings)
    chosen.choose_passes(passes if isinstance(passes, str) else ",".join(passes))
    return _run(song, chosen, voices, name, fail_on, True)
