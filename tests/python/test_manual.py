"""help(torvane) reads like a manual: every class, method and property says
what it does."""
import inspect

import pytest

import torvane

CLASSES = (torvane.Line, torvane.Servo, torvane.Follow, torvane.Port, torvane.Error, torvane.NoAnswer,
           torvane.Refused, torvane.PortError, torvane.FileError, torvane.UnknownParameter, torvane.InvalidValue, torvane.Ambiguous,
           torvane.Parameter, torvane.Finding)


def test_every_public_class_method_and_property_has_its_text():
    assert "torvane.Line" in torvane.__doc__ and torvane.ports.__doc__
    assert torvane.parameters.__doc__ and torvane.doctor.__doc__
    missing = []
    for cls in CLASSES:
        if not (cls.__doc__ or "").strip():
            missing.append(cls.__name__)
        for name, member in vars(cls).items():
            if name.startswith("_") and name not in ("__enter__", "__exit__", "__next__", "__iter__"):
                continue
            lines = [line for line in (inspect.getdoc(member) or "").splitlines() if line.strip()]
            # pybind11 puts a method's signature first; the text must follow it.
            if isinstance(member, property) and not lines or callable(member) and len(lines) < 2:
                missing.append(f"{cls.__name__}.{name}")
    assert missing == []


def test_a_line_s_options_are_keywords_only():
    with pytest.raises(TypeError):
        torvane.Line("COM9", 115200)
