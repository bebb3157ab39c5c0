"""The type stubs name what the module holds: each public class with its
members, each function with its parameters, and nothing more."""

import ast
import inspect
from pathlib import Path

import vormel

STUB = Path(vormel.__file__).with_name("__init__.pyi")
ALIASES = {"SettingsLike", "SongLike", "VoicesLike", "FailOn"}


def stub_tree():
    return ast.parse(STUB.read_text())


def test_the_stubs_name_every_public_name_and_no_other():
    names = {n.name for n in stub_tree().body if isinstance(n, (ast.ClassDef, ast.FunctionDef))}
    assert names == set(vormel.__all__)
    assert (STUB.parent / "py.typed").exists()


def test_each_class_has_the_members_its_stub_gives():
    for node in stub_tree().body:
        if not isinstance(node, ast.ClassDef):
            continue
        runtime = getattr(vormel, node.name)
        stubbed = {m.name for m in node.body if isinstance(m, ast.FunctionDef)}
        stubbed |= {m.target.id for m in node.body if isinstance(m, ast.AnnAssign)}
        public = {n for n in stubbed if not n.startswith("__")}
        present = {n for n in vars(runtime) if not n.startswith("_") or n == "pass_"}
        if issubclass(runtime, Exception):
            present = {n for n in public if hasattr(runtime, n) or n in {"result", "reason"}}
        assert public == present, node.name


def test_the_python_functions_take_the_parameters_their_stubs_give():
    for node in stub_tree().body:
        if not isinstance(node, ast.FunctionDef):
            continue
        function = getattr(vormel, node.name)
        try:
            signature = inspect.signature(function)
        except ValueError:
            continue  # a compiled function: its parameters are not on record
        stubbed = [a.arg for a in node.args.args + node.args.kwonlyargs]
        assert list(signature.parameters) == stubbed, node.name
