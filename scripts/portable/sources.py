"""The pinned Debian source packages (config.DEBIAN_SOURCES): fetched once
with `apt-get source PACKAGE=VERSION` into the cache, checked file by file
against their SHA-256, and unpacked with Debian's patches applied.

apt runs with a private configuration in the cache, so the machine's own apt
state is left alone: its sources are the machine's Debian entries (the same
URIs and components) turned into `deb-src` entries for the pinned release's
suites, written at run time. So the pinned versions are found whichever
Debian release the machine runs.
"""

from __future__ import annotations

import hashlib
import re
import shutil
import subprocess
import sys
from pathlib import Path

from config import DEBIAN_RELEASE, DebianSource, cache_dir

APT_SOURCE_FILES = [Path("/etc/apt/sources.list"), *sorted(Path("/etc/apt/sources.list.d").glob("*.list")),
                    *sorted(Path("/etc/apt/sources.list.d").glob("*.sources"))]


def sha256(path: Path) -> str:
    digest = hashlib.sha256()
    with path.open("rb") as stream:
        for block in iter(lambda: stream.read(1 << 20), b""):
            digest.update(block)
    return digest.hexdigest()


def host_codename() -> str:
    for line in Path("/etc/os-release").read_text().splitlines():
        if line.startswith("VERSION_CODENAME="):
            return line.split("=", 1)[1].strip('"')
    sys.exit("portable build: /etc/os-release names no Debian release")


def debian_entries() -> list[tuple[str, list[str], list[str], str]]:
    """The machine's Debian package entries: (URI, suites, components,
    signed-by), from both one-line and deb822 files; only entries whose
    suites belong to the machine's release (its codename, -updates,
    -security)."""
    codename = host_codename()
    entries = []
    for path in APT_SOURCE_FILES:
        if not path.exists():
            continue
        text = path.read_text()
        if path.suffix == ".sources":
            for stanza in re.split(r"\n\s*\n", text):
                fields: dict[str, str] = {}
                for line in stanza.splitlines():
                    if line.startswith("#") or ":" not in line:
                        continue
                    key, value = line.split(":", 1)
                    fields[key.strip().lower()] = value.strip()
                if "deb" not in fields.get("types", "").split() or fields.get("enabled", "yes") == "no":
                    continue
                for uri in fields.get("uris", "").split():
                    entries.append((uri, fields.get("suites", "").split(), fields.get("components", "").split(),
                                    fields.get("signed-by", "")))
        else:
            for line in text.splitlines():
                words = re.sub(r"\[[^]]*\]", "", line.split("#", 1)[0]).split()
                if len(words) >= 3 and words[0] == "deb":
                    entries.append((words[1], [words[2]], words[3:], ""))
    kept = []
    for uri, suites, components, signed_by in entries:
        ours = [suite.replace(codename, DEBIAN_RELEASE, 1) for suite in suites
                if suite == codename or suite.startswith(codename + "-")]
        if ours and components:
            kept.append((uri, ours, components, signed_by))
    if not kept:
        sys.exit(f"portable build: no Debian entry for {codename} in the machine's apt sources")
    return kept


def apt_options() -> list[str]:
    """apt-get options for the private configuration (made when missing)."""
    base = cache_dir() / "apt"
    parts = base / "sources.list.d"
    for directory in (parts, base / "lists" / "partial", base / "cache" / "archives" / "partial"):
        directory.mkdir(parents=True, exist_ok=True)
    stanzas = []
    for uri, suites, components, signed_by in debian_entries():
        stanza = f"Types: deb-src\nURIs: {uri}\nSuites: {' '.join(suites)}\nComponents: {' '.join(components)}\n"
        if signed_by:
            stanza += f"Signed-By: {signed_by}\n"
        stanzas.append(stanza)
    (parts / "pinned-release.sources").write_text("\n".join(stanzas))
    return ["-o", "Dir::Etc::SourceList=/dev/null", "-o", f"Dir::Etc::SourceParts={parts}",
            "-o", f"Dir::State::Lists={base / 'lists'}", "-o", f"Dir::Cache={base / 'cache'}",
            "-o", "APT::Sandbox::User=root"]


def all_checked(source: DebianSource, directory: Path) -> bool:
    return all((directory / name).exists() and sha256(directory / name) == digest
               for name, digest in source.files.items())


def fetch(sources: tuple[DebianSource, ...]) -> dict[str, Path]:
    """{package: the directory of its checked files}, downloading what the
    cache lacks."""
    found = {source.package: cache_dir() / "sources" / f"{source.package}_{source.version}" for source in sources}
    missing = [source for source in sources if not all_checked(source, found[source.package])]
    if missing:
        options = apt_options()
        print("portable build: fetching Debian sources:",
              " ".join(f"{s.package}={s.version}" for s in missing), flush=True)
        subprocess.run(["apt-get", *options, "-qq", "update"], check=True)
        for source in missing:
            directory = found[source.package]
            shutil.rmtree(directory, ignore_errors=True)
            directory.mkdir(parents=True)
            subprocess.run(["apt-get", *options, "-qq", "source", "--download-only",
                            f"{source.package}={source.version}"], cwd=directory, check=True)
    for source in sources:
        for name, digest in source.files.items():
            path = found[source.package] / name
            actual = sha256(path) if path.exists() else "missing"
            if actual != digest:
                sys.exit(f"portable build: {path}: SHA-256 {actual}, pinned {digest}")
    return found


def unpack(source: DebianSource, fetched: Path, destination: Path) -> Path:
    """Unpacks SOURCE (its .dsc, so Debian's patches are applied) into
    DESTINATION, replacing what is there, and returns the tree."""
    shutil.rmtree(destination, ignore_errors=True)
    destination.parent.mkdir(parents=True, exist_ok=True)
    (dsc,) = [name for name in source.files if name.endswith(".dsc")]
    subprocess.run(["dpkg-source", "--no-check", "-x", str(fetched / dsc), str(destination)], check=True,
                   stdout=subprocess.DEVNULL)
    return destination
