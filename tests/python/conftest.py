"""Shared fixtures: the installed package, and the test-only probe module."""

import importlib
import importlib.machinery
import os
import sys
from pathlib import Path

import pytest
from hypothesis import HealthCheck, settings

# No property test runs against the clock: Hypothesis's deadline and its
# too_slow health check time the examples, and a busy machine is no finding.
# Built on the profile in force, so one a plugin loaded (emulation's) keeps
# its own settings.
_in_force = settings.default
settings.register_profile("untimed", parent=_in_force, deadline=None, suppress_health_check=sorted(
    {*_in_force.suppress_health_check, HealthCheck.too_slow}, key=lambda check: check.value))
settings.load_profile("untimed")

ROOT = Path(__file__).resolve().parents[2]


def _probe_directories():
    configured = os.environ.get("ZARVO_PROBE_DIR")
    if configured:
        yield Path(configured)
    for build in sorted((ROOT / "build").glob("*/tests/cpp/binding_probe")):
        yield build


@pytest.fixture(scope="session")
def probe():
    """The `_binding_probe` module built beside the C++ tests."""
    if os.environ.get("ZARVO_TESTING_WHEEL"):
        pytest.skip("the test-only probe module is not part of a wheel (`make test` runs its tests)")
    # Each interpreter has its own build directory: only a probe built for
    # this one (its extension suffix) is taken.
    suffixes = importlib.machinery.EXTENSION_SUFFIXES
    for directory in _probe_directories():
        if any((directory / f"_binding_probe{suffix}").exists() for suffix in suffixes):
            sys.path.insert(0, str(directory))
            try:
                return importlib.import_module("_binding_probe")
            finally:
                sys.path.pop(0)
    pytest.fail("the _binding_probe module was not built (run `make test`)")
