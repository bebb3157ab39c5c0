"""vormel.check and vormel.repair against the built program: the same
objects as its JSON output for songs built in code and the demo song, the
same reasons for what it refuses, each in the Python exception it belongs to."""

import copy
import pickle

import pytest

import vormel
from conftest import DEMO_SONG

CASES = [
    # song, --set assignments
    ("notes.mid", []),
    ("volume-twice.mid", []),
    ("unreadable.mid", []),
    ("shift-jis.mid", []),
    ("junk-before-header.mid", []),
    ("many-errors.mid", ["noAbortion=0", "errorLimit=3"]),
    ("notes.mid", ["checkSwitches[0]=0", "lowVelocity=4"]),
]


def set_arguments(assignments):
    return [word for assignment in assignments for word in ("--set", assignment)]


@pytest.mark.parametrize("song, assignments", CASES)
def test_a_check_gives_the_objects_of_the_command_line(cases, run_cli, song, assignments):
    path = cases / song
    status, objects = run_cli(*set_arguments(assignments), path)
    result = vormel.check(path, settings=assignments)
    assert result.as_dicts() == objects
    assert [f.as_dict() for f in result.findings] == [o for o in objects if o["type"] == "finding"]
    assert result.exit == status
    # The file's bytes under the path's name give the same.
    assert vormel.check(path.read_bytes(), assignments, name=str(path)).as_dicts() == objects


def test_the_demo_song_checks_as_on_the_command_line(run_cli):
    status, objects = run_cli(DEMO_SONG)
    result = vormel.check(str(DEMO_SONG))
    assert result.as_dicts() == objects
    assert (result.status, result.exit, result.smf_format) == ("checked", status, 1)
    first = result.findings[0]
    # The JSON keys as attributes.
    assert {key: getattr(first, key) for key in first.as_dict()} == first.as_dict()
    assert "position=" in repr(first)


@pytest.mark.parametrize("song, reason, field", [
    ("format-2.mid", "SMF format 2 is not supported", "format"),
    ("no-header.mid", "no MThd header chunk", "tag"),
    ("empty.mid", "file too short for a MIDI header", "tag"),
    ("missing.mid", "cannot open the file", None),
])
def test_a_song_that_cannot_be_checked_raises_song_error(cases, run_cli, song, reason, field):
    path = cases / song
    status, objects = run_cli(path)
    with pytest.raises(vormel.SongError) as raised:
        vormel.check(path)
    error = raised.value
    assert str(error) == f"{path}: {reason}"
    assert error.reason == reason
    assert error.result.as_dicts() == objects
    assert (error.result.status, error.result.exit, status) == ("refused", 2, 2)
    assert [f.field for f in error.result.findings] == ([field] if field else [])
    # Raised in a cluster's task, it travels back whole.
    again = pickle.loads(pickle.dumps(error))
    assert (str(again), again.reason, again.result.as_dicts()) == (str(error), reason, objects)


def test_bad_settings_raise_value_error_with_the_command_lines_reason(cases, cli):
    import subprocess

    for assignment in ["noSuchField=1", "errorLimit=0", "lowVelocity=abc", "checkSwitches[17]=1",
                       "errorLimit"]:
        done = subprocess.run([cli, "--no-config", "--set", assignment, str(cases / "notes.mid")],
                              capture_output=True, text=True, check=False)
        assert done.returncode == 2
        with pytest.raises(ValueError) as raised:
            vormel.check(cases / "notes.mid", settings=[assignment])
        assert f"vormel: {raised.value}\n" == done.stderr


@pytest.mark.parametrize("call, error, text", [
    (lambda c: vormel.check(c / "notes.mid", settings={"errorLimit": 100}), ValueError,
     'value 100 is outside the range of "errorLimit" (1..99)'),
    (lambda c: vormel.check(c / "notes.mid", settings=b"short"), ValueError,
     "a preference record is 408 bytes, not 5"),
    (lambda c: vormel.check(c / "notes.mid", settings=3), TypeError, "settings are"),
    (lambda c: vormel.check(c / "notes.mid", fail_on="sometimes"), ValueError, "fail_on is"),
    (lambda c: vormel.check(12), TypeError, "a song is a path or the bytes of its file"),
    (lambda c: vormel.check(c / "notes.mid", name="x"), TypeError, "name is for a song"),
    (lambda c: vormel.check(c / "notes.mid", voices=c / "none.vif"), vormel.VoiceListError,
     "none.vif"),
    (lambda c: vormel.repair(c / "notes.mid", passes="no-such-pass"), ValueError,
     "unknown adjust pass 'no-such-pass'"),
    (lambda c: vormel.Settings.from_preference_file(str(c / "none.set")), ValueError,
     "cannot read the preference file"),
])
def test_bad_input_raises_the_exception_it_belongs_to(cases, call, error, text):
    with pytest.raises(error) as raised:
        call(cases)
    assert text in str(raised.value)


def test_a_voice_list_error_is_an_os_error():
    assert issubclass(vormel.VoiceListError, OSError)
    assert issubclass(vormel.SongError, Exception)


def test_every_form_of_settings_gives_the_same_check(cases, run_cli):
    path = cases / "notes.mid"
    _, objects = run_cli("--set", "lowVelocity=4", "--set", "checkSwitches[0]=0", path)
    chosen = vormel.Settings().set("lowVelocity=4").set("checkSwitches[0]=0")
    switches = [0] + [1] * 6 + [0] + [1] + [0] + [1] * 5 + [0] + [1]
    forms = [
        chosen,
        chosen.record(),
        ["lowVelocity=4", "checkSwitches[0]=0"],
        {"lowVelocity": 4, "checkSwitches[0]": False},
        {"lowVelocity": "4", "checkSwitches": switches},
    ]
    for form in forms:
        assert vormel.check(path, form).as_dicts() == objects, form
    # A Settings given is not changed by the check, nor by repair's passes.
    before = chosen.record()
    vormel.repair(path, chosen)
    assert chosen.record() == before
    assert copy.copy(chosen) == chosen and pickle.loads(pickle.dumps(chosen)) == chosen


def test_a_failed_setting_leaves_the_settings_as_they_were():
    chosen = vormel.Settings().set("errorLimit=7")
    before = chosen.record()
    with pytest.raises(ValueError):
        chosen.set("errorLimit=0")
    with pytest.raises(ValueError):
        chosen.choose_passes("multiple-notes,no-such-pass")
    assert chosen.record() == before
    assert "errorLimit" in vormel.Settings.field_names()


def test_a_repair_gives_the_command_lines_report_and_copy(cases, run_cli, tmp_path):
    status, objects = run_cli("--adjust", "all", "-o", tmp_path, cases / "notes.mid")
    result = vormel.repair(cases / "notes.mid")
    assert result.as_dicts() == objects
    assert result.repair.status == "repaired"
    assert result.repair.copy == (tmp_path / "notes$.mid").read_bytes()
    assert result.repair.copy_name == "notes$.mid"
    assert [p.name for p in result.repair.passes] == vormel.repair_passes()
    moved = result.repair.changes[0]
    assert (moved.pass_, moved.action, moved.new_tick, moved.before) == (
        "multiple-notes", "moved", 719, bytes.fromhex("80 3C 40"))
    # One pass by name; nothing written beside the song.
    one = vormel.repair(cases / "volume-twice.mid", passes=["control-same-tick"])
    assert [p.name for p in one.repair.passes] == ["control-same-tick"]
    assert not list(cases.glob("*$*"))


def test_a_repair_the_check_stops_before_does_not_run(cases):
    stopped = vormel.repair(cases / "unreadable.mid")
    assert (stopped.status, stopped.repair.status, stopped.repair.copy) == (
        "data-error", "not-run", None)
    assert vormel.check(cases / "notes.mid").repair is None


def test_results_and_findings_travel_between_processes(cases):
    result = vormel.repair(cases / "notes.mid")
    again = pickle.loads(pickle.dumps(result))
    assert again.as_dicts() == result.as_dicts()
    assert again.findings == result.findings
    assert again.repair.copy == result.repair.copy


def test_the_rules_are_those_the_command_line_lists(cli):
    import json
    import subprocess

    done = subprocess.run([cli, "--list-rules", "--format", "json"], capture_output=True,
                          text=True, check=True)
    listed = [json.loads(line) for line in done.stdout.splitlines()]
    assert [rule.as_dict() for rule in vormel.rules()] == listed
    assert {rule.number: rule.name for rule in vormel.rules()}[80] == "note-off-velocity"
    assert vormel.__version__ == vormel.version()
