"""The extension's type stubs name exactly what the extension holds, so that editors complete what exists."""

from __future__ import annotations

import ast
import inspect
from pathlib import Path

import measqelm
from measqelm import _measqelm


def stub_names(body: list) -> dict:
    names: dict = {}
    for node in body:
        if isinstance(node, ast.ClassDef):
            names[node.name] = stub_names(node.body)
        elif isinstance(node, ast.FunctionDef):
            names[node.name] = None
        elif isinstance(node, ast.AnnAssign):
            names[node.target.id] = None
    return names


def public(names) -> set:
    return {name for name in names if not name.startswith("_")}


def test_the_stubs_match_the_extension():
    stubs = stub_names(ast.parse((Path(_measqelm.__file__).parent / "_measqelm.pyi").read_text()).body)
    assert public(stubs) == public(vars(_measqelm))
    for name, members in stubs.items():
        if members is None:
            continue
        runtime = getattr(_measqelm, name)
        if issubclass(runtime, Exception):  # its attributes are set on each instance
            continue
        assert public(members) == public(vars(runtime)), name


def test_every_public_name_explains_itself():
    for module in (measqelm, measqelm.raw, measqelm.results):
        for name in getattr(module, "__all__", public(vars(module))):
            item = getattr(module, name)
            if inspect.isclass(item) or inspect.isroutine(item):
                assert inspect.getdoc(item), f"{module.__name__}.{name} has no docstring"
