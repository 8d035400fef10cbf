# Developer entry points. `make demo` and `make test` install whatever is
# missing first, so both work on a fresh machine: each target asks
# scripts/install-deps for what it needs (the build's and the demo's needs;
# the tests' tools; zig and auditwheel for the portable wheels), into
# PYTHON's environment.
PYTHON ?= python3
JOBS ?= $(shell nproc)
# Each interpreter builds in its own directory, named by its wheel tag
# (build/cp311-cp311-linux_x86_64 and so on), as pip's builds do.
WHEEL_TAG := $(shell $(PYTHON) scripts/wheel-tag 2>/dev/null)
SKBUILD_DIR := build/$(WHEEL_TAG)
# ENGINES_DIR: a build directory whose engine libraries are linked instead of
# compiled again (only the binding module and the probe are built); empty
# means compile them here.
ENGINES_DIR ?=
# pip's output goes to build/logs/pip-install-<wheel tag>.log; the build's
# progress and where the module went are printed. The build compiles JOBS
# files at once.
PIP_INSTALL = CMAKE_BUILD_PARALLEL_LEVEL=$(JOBS) ./scripts/pip-install $(PYTHON) --no-build-isolation \
	--config-settings=cmake.define.ZARVO_ENGINES_DIR=$(if $(ENGINES_DIR),$(abspath $(ENGINES_DIR))) .
# The runners' logs in build/logs/ (test-interpreters names them per
# interpreter).
LOG_SUFFIX ?=
# ccache (used by every build, see CMakeLists.txt) rewrites absolute paths
# below this directory to relative ones, so that builds of the same sources
# in other places (another checkout, pip's build of the sdist) reuse objects.
CCACHE_BASEDIR ?= $(CURDIR)
export CCACHE_BASEDIR

.PHONY: deps deps-build deps-test deps-wheels install install-dev demo test test-cpp test-python test-typing test-interpreters wheels wheels-check wheels-test wheel-check test-asan fuzz fuzz-build fuzz-check package-check bench pyast-dump python-toolkit-proof pyfmt pyfmt-expressions-proof pyfmt-proof js-scope-dump tplfmt clean

deps:
	PYTHON=$(PYTHON) ./scripts/install-deps

deps-build:
	PYTHON=$(PYTHON) ./scripts/install-deps build

deps-test:
	PYTHON=$(PYTHON) ./scripts/install-deps build test

deps-wheels:
	PYTHON=$(PYTHON) ./scripts/install-deps build wheels

# The package alone, as users get it.
install: deps-build
	$(PIP_INSTALL)

# The package plus the GoogleTest binaries and the test-only probe module,
# built in the same (persistent, incremental) build directory.
install-dev: deps-test
	$(PIP_INSTALL) --config-settings=cmake.define.ZARVO_BUILD_TESTS=ON

demo: install
	$(PYTHON) scripts/demo.py
	@$(PYTHON) -c "import zarvo_core._native as m; print('demo: done; zarvo_core._native is installed as', m.__file__); print('demo: README.md and docs/ show how to use it')"

# Each runner's whole output is kept in build/logs/; all three run even when
# one fails, and the counts close the output.
test: install-dev
	@status=0; \
	$(MAKE) --no-print-directory test-cpp || status=1; \
	$(MAKE) --no-print-directory test-python || status=1; \
	$(MAKE) --no-print-directory test-typing || status=1; \
	./scripts/test-summary $(PYTHON); \
	exit $$status

test-cpp:
	./scripts/run-logged cpp --brief -- ctest --test-dir $(SKBUILD_DIR) --output-on-failure -j $(JOBS)

# tests/python on JOBS pytest-xdist workers.
test-python:
	ZARVO_PROBE_DIR=$(abspath $(SKBUILD_DIR))/tests/cpp/binding_probe ./scripts/run-logged python$(LOG_SUFFIX) -- \
		$(PYTHON) -m pytest -q -n $(JOBS) tests/python

# The typing stubs of the installed package: stubtest against the module;
# mypy --strict and pyright's strict mode on typed use and on the docs' own
# examples (tests/typing/test_docs_typing.py); mypy on misuse that must be
# refused.
test-typing:
	./scripts/run-logged typing$(LOG_SUFFIX) -- $(PYTHON) -m pytest -q tests/typing

# The Python and typing tests on every other supported interpreter
# (PYTHON_VERSIONS, less the version of PYTHON, which `make test` covers).
# Each is found by version (pyenv's, or on PATH), gets a venv in
# build/venvs/VERSION with the test tools, and a module built in its own
# build directory that links the engine libraries of PYTHON's build: only the
# binding module and the probe are compiled per interpreter. Prints one line
# per interpreter, PYTHON's own from `make test`'s logs.
PYTHON_VERSIONS ?= 3.10 3.11 3.12 3.13
test-interpreters: install-dev
	./scripts/test-interpreters --default $(PYTHON) --engines $(SKBUILD_DIR) --jobs $(JOBS) $(PYTHON_VERSIONS)

# The portable wheels: one per supported Python (WHEEL_VERSIONS) and per
# target (WHEEL_ARCHES, x86_64 and aarch64), each for glibc 2.17 and later
# (manylinux_2_17), compiled by zig from PyPI with ICU, {fmt}, utf8proc,
# tree-sitter, RapidJSON and the C++ runtime linked in statically, from the
# pinned sources and targets of scripts/portable/config.py; the dependency
# builds are cached outside the clone (~/.cache/zarvo-core, keyed by the
# pinned hashes). Each wheel is checked (size, `auditwheel show`, glibc
# symbols, libraries, exports, licence notices) as it is made.
WHEEL_VERSIONS ?= $(PYTHON_VERSIONS)
WHEEL_ARCHES ?= x86_64 aarch64
wheels: deps-wheels
	./scripts/build-wheels --default $(PYTHON) --jobs $(JOBS) --out dist $(addprefix --arch ,$(WHEEL_ARCHES)) $(WHEEL_VERSIONS)

# Each x86_64 wheel of dist/ (after `make wheels`) installed into a fresh
# venv of its Python and tested there (the Python and typing tests, and one
# call per submodule) with the system's ICU, {fmt}, utf8proc and libstdc++
# hidden (needs root). PYTHON's wheel runs every Python test; the others run
# WHEEL_TESTS: "interpreter" (the modules whose answer can differ by
# interpreter, see scripts/check-wheel) or "all".
WHEEL_TESTS ?= interpreter
wheels-check: deps wheels
	$(MAKE) --no-print-directory wheels-test WHEELS_DIR=dist

WHEELS_DIR ?= build/wheel-check/dist
wheels-test:
	@status=0; for version in $(WHEEL_VERSIONS); do \
		python=build/venvs/$$version/bin/python; tests=$(WHEEL_TESTS); \
		[ "$$version" = "$$($(PYTHON) -c 'import sys; print("%d.%d" % sys.version_info[:2])')" ] && python=$(PYTHON) && tests=all; \
		started=$$(date +%s); \
		./scripts/check-wheel --python "$$python" --tests $$tests --jobs $(JOBS) $(WHEELS_DIR) > build/logs/wheel-$$version.log 2>&1 || status=1; \
		echo "interpreter $$version ($$tests tests, $$(( $$(date +%s) - started ))s): $$(grep -E '^[0-9]+ (passed|failed)' build/logs/wheel-$$version.log | tr '\n' ' ')$$(tail -n 1 build/logs/wheel-$$version.log)"; \
	done; exit $$status

# CI's wheel step: the x86_64 wheels of every supported Python built into
# build/wheel-check/dist and each tested as `make wheels-check` does, which
# also covers the Python and typing tests on every interpreter; then the
# aarch64 wheel of PYTHON.
wheel-check: deps
	mkdir -p build/logs
	./scripts/build-wheels --default $(PYTHON) --jobs $(JOBS) --out $(WHEELS_DIR) --arch x86_64 $(WHEEL_VERSIONS)
	$(MAKE) --no-print-directory wheels-test
	./scripts/build-wheels --default $(PYTHON) --jobs $(JOBS) --out $(WHEELS_DIR) --arch aarch64 \
		$$($(PYTHON) -c 'import sys; print("%d.%d" % sys.version_info[:2])')

# Number, percent, currency, list, unit and relative-time formatting and
# the number and percent round trips against ICU in every ICU locale (CI
# runs a sample); prints the counts.
.PHONY: number-sweep
number-sweep: install-dev
	ZARVO_FULL_LOCALE_SWEEP=1 $(SKBUILD_DIR)/tests/cpp/i18n/i18n_tests --gtest_filter='NumberSweep.*:*AgreesWithIcu*'

# The aarch64 cp311 wheel (WHEEL, by default the one in dist/) under qemu
# user emulation: installed into a fresh venv of an arm64 Debian root
# (scripts/arm64-root builds it once from the machine's apt sources and keeps
# it in ~/.cache/zarvo-core), where the i18n sweep must equal the x86_64
# golden byte for byte, one call per submodule and the docs' examples run,
# and the Python tests chosen by AARCH64_TESTS ("all", "none" or a pytest -k
# expression) run on JOBS workers. Needs root; the last line says PASS or
# FAIL.
WHEEL ?= $(firstword $(wildcard dist/zarvo_core-*-cp311-cp311-*_aarch64.whl))
AARCH64_TESTS ?= all
.PHONY: aarch64-check
aarch64-check:
	./scripts/aarch64-check --tests "$(AARCH64_TESTS)" --jobs $(JOBS) "$(WHEEL)"

# The README's commands as a packager on Debian 13 runs them: a fresh clone
# of HEAD in a Debian 13 root (scripts/debian13-root builds it once from the
# machine's apt sources, with the Debian packages and the pinned wheels the
# build and the tests need, and keeps it in ~/.cache/zarvo-core), a venv of
# the root's system python3, `make demo` and `make test` on DEBIAN13_JOBS
# jobs (GCC 14, ICU 76, Python 3.13). Needs root; the last line says PASS
# or FAIL.
DEBIAN13_JOBS ?= 3
.PHONY: debian13-check
debian13-check:
	./scripts/debian13-check --jobs $(DEBIAN13_JOBS)

# The C++ tests under AddressSanitizer and UndefinedBehaviorSanitizer, built
# at -O1 with line tables only (it compiles in less than half the time of
# -O2 -g, and the reports still name files and lines).
test-asan: deps-test
	cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1" "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -g1" -DZARVO_SANITIZE=ON -DZARVO_BUILD_PYTHON=OFF -DZARVO_BUILD_TESTS=ON
	cmake --build build/asan -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 ctest --test-dir build/asan --output-on-failure -j $(JOBS)

# libFuzzer targets under ASan + UBSan (clang), built at -O1 with line
# tables and without NDEBUG, so every assertion stays live; FUZZ_SECONDS per
# target. `make fuzz-check` (CI) builds them all at -O0 in build/fuzz-check
# (clang's diagnostics do not depend on the optimisation level, and -O0
# compiles a quarter faster) and runs each over its seeds and then
# FUZZ_CHECK_SECONDS more.
FUZZ_SECONDS ?= 60
FUZZ_CHECK_SECONDS ?= 1
FUZZ_DIR ?= build/fuzz
FUZZ_FLAGS ?= -O1 -g1
# Precompiled headers for the fuzz build (ON or OFF, see
# cmake/PrecompiledHeaders.cmake). `make fuzz-check` goes without: with the
# unity batches they no longer pay off (from empty build directories on 2
# cores, 316 and 317 s of build with them, 297 and 316 s without).
FUZZ_PCH ?= OFF
# The fuzz build compiles in unity batches, as the others do. Some fuzzers
# compile engine files into themselves for coverage and link the engine
# library too: those files stay out of the library's batches, which would
# otherwise pull them in twice (cmake/FuzzedEngineFiles.cmake).
fuzz-build: deps-test
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=$(FUZZ_FLAGS)" "-DCMAKE_C_FLAGS_RELWITHDEBINFO=$(FUZZ_FLAGS)" -DZARVO_SANITIZE=ON -DZARVO_BUILD_PYTHON=OFF -DZARVO_BUILD_FUZZ=ON -DZARVO_PRECOMPILE_HEADERS=$(FUZZ_PCH) -DZARVO_UNITY_BUILD=ON
	cmake --build $(FUZZ_DIR) -j $(JOBS)

fuzz: fuzz-build
	./scripts/run-fuzzers $(FUZZ_DIR) $(FUZZ_SECONDS)

fuzz-check:
	@started=$$(date +%s); \
	$(MAKE) --no-print-directory fuzz-build FUZZ_DIR=build/fuzz-check FUZZ_FLAGS=-O0 FUZZ_PCH=OFF && \
	echo "fuzz: every target built in $$(( $$(date +%s) - started ))s"
	./scripts/run-fuzzers build/fuzz-check $(FUZZ_CHECK_SECONDS)

# The package as users get it: the sdist (`python -m build --sdist`, which
# puts the pinned grammar sources in it), its contents checked (the build's
# sources, README.md and the docs pages it links to; no tests), installed with
# pip's build isolation into a fresh venv, then one real call per submodule
# from a directory outside the source tree. pip builds below build/package/tmp, inside
# CCACHE_BASEDIR, so the objects of `make install` or `make test` are reused.
PACKAGE_DIR := build/package
package-check: deps-test
	rm -rf $(PACKAGE_DIR)
	mkdir -p $(PACKAGE_DIR)/tmp
	$(PYTHON) -m build --sdist --outdir $(PACKAGE_DIR)/dist .
	./scripts/check-sdist $(PACKAGE_DIR)/dist/zarvo_core-*.tar.gz
	$(PYTHON) -m venv $(PACKAGE_DIR)/venv
	TMPDIR=$(abspath $(PACKAGE_DIR))/tmp CMAKE_BUILD_PARALLEL_LEVEL=$(JOBS) \
		$(PACKAGE_DIR)/venv/bin/python -m pip install -q $(PACKAGE_DIR)/dist/zarvo_core-*.tar.gz
	outside=$$(mktemp -d); \
	(cd "$$outside" && $(abspath $(PACKAGE_DIR))/venv/bin/python $(abspath scripts/check-installed-package.py)); \
	status=$$?; rm -rf "$$outside"; exit $$status

# When dist/ holds PYTHON's portable x86_64 wheel (`make wheels`), the run
# ends with the two builds timed beside each other (bench/compare_builds.py),
# the wheel installed into build/bench/portable-venv.
BENCH_PORTABLE_DIR := build/bench/portable-venv
bench: install deps-test
	cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DZARVO_BUILD_PYTHON=OFF -DZARVO_BUILD_BENCH=ON
	cmake --build build/bench -j $(JOBS)
	$(PYTHON) bench/run.py
	tag=$$($(PYTHON) -c 'import sys; print("cp%d%d" % sys.version_info[:2])'); \
	wheel=$$(ls dist/zarvo_core-*-$$tag-$$tag-manylinux_2_17_x86_64.*.whl 2>/dev/null | head -n 1); \
	if [ -z "$$wheel" ]; then echo "bench: no portable $$tag wheel in dist/ (make wheels): builds not compared"; exit 0; fi; \
	rm -rf $(BENCH_PORTABLE_DIR) && $(PYTHON) -m venv --system-site-packages $(BENCH_PORTABLE_DIR) && \
	$(BENCH_PORTABLE_DIR)/bin/python -m pip install -q --no-deps --ignore-installed --disable-pip-version-check "$$wheel" && \
	$(PYTHON) bench/compare_builds.py --system $(PYTHON) --portable $(BENCH_PORTABLE_DIR)/bin/python

# Developer tool: `build/pyast-dump FILE` prints our parse of a Python file
# as JSON in the shape of CPython's `ast` (see docs/development.md, "Developer tools").
TOOLS_DIR := build/tools
pyast-dump: deps-test
	cmake -S . -B $(TOOLS_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DZARVO_BUILD_PYTHON=OFF -DZARVO_BUILD_TESTS=ON
	cmake --build $(TOOLS_DIR) -j $(JOBS) --target pyast-dump
	printf '#!/bin/sh\nexec "%s" "%s" --dump "%s" "$$@"\n' "$$(command -v $(PYTHON))" \
		"$(abspath tests/python_oracle/pyast_json.py)" "$(abspath $(TOOLS_DIR))/tests/cpp/pyast_dump/pyast-dump" \
		> build/pyast-dump
	chmod +x build/pyast-dump

# The Python toolkit's standard-library oracles on every file (CI samples
# some of them): our tree against CPython's `ast` (3.11 and every newer
# CPython at hand), expressions written back and re-read, and parenthesized
# ranges.
python-toolkit-proof: deps-test
	cmake -S . -B $(TOOLS_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DZARVO_BUILD_PYTHON=OFF -DZARVO_BUILD_TESTS=ON
	cmake --build $(TOOLS_DIR) -j $(JOBS) --target pyast-dump python-roundtrip python-trivia-parens
	$(PYTHON) tests/python_oracle/differential_modules.py --dump $(TOOLS_DIR)/tests/cpp/pyast_dump/pyast-dump --newer
	newest=$$(ls -d $$HOME/.pyenv/versions/3.13.*/bin/python3.13 $$HOME/.pyenv/versions/3.12.*/bin/python3.12 2>/dev/null | head -n 1); \
	if [ -z "$$newest" ]; then echo "no Python 3.12 or newer: round trip and parentheses oracle skipped"; exit 0; fi; \
	"$$newest" tests/python_oracle/roundtrip.py --tool $(TOOLS_DIR)/tests/cpp/python_roundtrip/python-roundtrip && \
	"$$newest" tests/python_oracle/parenthesized.py --tool $(TOOLS_DIR)/tests/cpp/python_trivia/python-trivia-parens

# Developer tool: `build/pyfmt FILE...` formats Python files with the
# Python formatter, each in its own encoding (see docs/development.md, "Developer tools").
pyfmt: deps-test
	cmake -S . -B $(TOOLS_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DZARVO_BUILD_PYTHON=OFF -DZARVO_BUILD_TESTS=ON
	cmake --build $(TOOLS_DIR) -j $(JOBS) --target pyfmt
	printf '#!/bin/sh\nexec "%s" "%s" --driver "%s" "$$@"\n' "$$(command -v $(PYTHON))" \
		"$(abspath tests/python_oracle/pyfmt.py)" "$(abspath $(TOOLS_DIR))/tests/cpp/pyfmt/pyfmt" \
		> build/pyfmt
	chmod +x build/pyfmt

# Every distinct expression of each standard library at hand (Debian's
# 3.11, pyenv's 3.12 and 3.13) formatted in the template wrapper, in both
# configurations at widths 88, 40 and 1, and checked (see
# tests/python_oracle/format_expressions.py).
pyfmt-expressions-proof: pyfmt
	for python in /usr/bin/python3.11 $$HOME/.pyenv/versions/3.12.*/bin/python3.12 $$HOME/.pyenv/versions/3.13.*/bin/python3.13; do \
		if [ -x "$$python" ]; then \
			"$$python" tests/python_oracle/format_expressions.py --driver "$(abspath $(TOOLS_DIR))/tests/cpp/pyfmt/pyfmt" --config all || exit 1; \
		fi; \
	done

# The whole standard library of each CPython at hand (Debian's 3.11,
# pyenv's 3.12 and 3.13) formatted at widths 88, 40 and 1 (normal, also read with
# CR LF line endings; preview; with fmt: off/on regions and fmt: skip lines added) and with
# docstring code at width 88, each output checked (re-parse, `ast`,
# comments, second pass; see tests/python_oracle/stdlib_format.py).
pyfmt-proof: pyfmt
	for python in /usr/bin/python3.11 $$HOME/.pyenv/versions/3.12.*/bin/python3.12 $$HOME/.pyenv/versions/3.13.*/bin/python3.13; do \
		if [ -x "$$python" ]; then \
			for extra in --crlf --preview --mutate; do \
				"$$python" tests/python_oracle/stdlib_format.py --driver "$(abspath $(TOOLS_DIR))/tests/cpp/pyfmt/pyfmt" --widths 88,40,1 $$extra || exit 1; \
			done; \
			"$$python" tests/python_oracle/stdlib_format.py --driver "$(abspath $(TOOLS_DIR))/tests/cpp/pyfmt/pyfmt" --widths 88 --docstring-code || exit 1; \
		fi; \
	done

# Developer tool: `build/js-scope-dump FILE...` prints our analysis of
# JavaScript files (module code) as JSON lines: the ok flag and the
# unresolved references, or why the text is not analysable; `--batch` reads
# records from stdin (see tests/cpp/js_scope_dump/main.cpp).
js-scope-dump: deps-test
	cmake -S . -B $(TOOLS_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DZARVO_BUILD_PYTHON=OFF -DZARVO_BUILD_TESTS=ON
	cmake --build $(TOOLS_DIR) -j $(JOBS) --target js-scope-dump
	ln -sf "$(abspath $(TOOLS_DIR))/tests/cpp/js_scope_dump/js-scope-dump" build/js-scope-dump

# Developer tool: `build/tplfmt FILE` prints a template formatter run's text
# or its error; `--plan` prints the first plan (see docs/development.md, "Developer tools").
tplfmt: deps-test
	cmake -S . -B $(TOOLS_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DZARVO_BUILD_PYTHON=OFF -DZARVO_BUILD_TESTS=ON
	cmake --build $(TOOLS_DIR) -j $(JOBS) --target tplfmt
	ln -sf "$(abspath $(TOOLS_DIR))/tests/cpp/tplfmt/tplfmt" build/tplfmt

clean:
	rm -rf build
