#!/usr/bin/python3
"""The Debian archive's TrueType and OpenType faces, unpacked into a folder of their own (nothing
is installed, the system's fonts and font configuration stay as they are), and a list of its faces
for the fidelity tool.

  archive_fonts.py packages                 the archive's font packages, one a line: the
                                            packages of section "fonts" whose names start
                                            fonts-, ttf- or otf- (from apt's package lists;
                                            run apt-get update first)
  archive_fonts.py fetch ROOT [PKG...]      download those packages (or the ones named) with
                                            apt-get download into ROOT/debs and unpack each
                                            with dpkg-deb -x into ROOT/tree; a package that
                                            holds no TrueType or OpenType file is dropped
                                            again; prints what it fetched and the disk used
  archive_fonts.py faces ROOT [--seed S --sample N]
                                            the faces of ROOT/tree, one FILE[:INDEX] a line
                                            relative to ROOT/tree, each with its package as a
                                            comment (every face of a collection); with
                                            --sample, N of them drawn at random with seed S

Then the archive at one height in one command:

  tests/wine/archive_fonts.py fetch /work/archive-fonts
  tests/wine/archive_fonts.py faces /work/archive-fonts >archive.list
  tools/run-fidelity --repertoire --fonts-from archive.list \\
      --fonts-root /work/archive-fonts/tree --heights 16 --json archive.json

The unpacked archive takes about 4.5 GB (the downloaded packages 1.5 GB more; remove ROOT/debs
after the fetch if disk is short).
"""

import argparse
import io
import os
import random
import re
import shutil
import subprocess
import sys
import tarfile
from pathlib import Path

import sfnt
import workfolder

NAME = re.compile(r"^(fonts|ttf|otf)-")
FONT_SUFFIXES = (".ttf", ".otf", ".ttc", ".otc")
MANIFEST = "packages.txt"  # ROOT/packages.txt: "PACKAGE FILE" a line, FILE relative to the tree
BATCH = 40  # packages a call of apt-get download


def archive_packages():
    """The names of the archive's font packages, sorted: section fonts, names as NAME."""
    found = subprocess.run(["apt-cache", "search", "--names-only", "^(fonts|ttf|otf)-"],
                           check=True, capture_output=True, text=True).stdout
    names = sorted({line.split()[0] for line in found.splitlines() if line.strip()})
    shown = subprocess.run(["apt-cache", "show", "--no-all-versions", *names], check=True,
                           capture_output=True, text=True).stdout
    packages = set()
    package = None
    for line in shown.splitlines():
        if line.startswith("Package: "):
            package = line.split(None, 1)[1]
        elif line.startswith("Section: ") and package and line.split(None, 1)[1] == "fonts":
            if NAME.match(package):
                packages.add(package)
    return sorted(packages)


def font_members(deb):
    """The regular files of a .deb that are TrueType or OpenType by name, relative paths."""
    listing = subprocess.run(["dpkg-deb", "--fsys-tarfile", str(deb)], check=True,
                             capture_output=True).stdout
    with tarfile.open(fileobj=io.BytesIO(listing)) as archive:
        return sorted(os.path.normpath(member.name) for member in archive.getmembers()
                      if member.isfile() and member.name.lower().endswith(FONT_SUFFIXES))


def fetch(root, packages):
    """ROOT follows the tools' output rule (workfolder.py): it is new, empty or one this
    command made; a rerun keeps what it downloaded and writes only its own entries."""
    root = workfolder.claim(root, fresh=False)
    manifest = root / MANIFEST
    workfolder.check_output(manifest, root, option="")
    debs = workfolder.entry(root, "debs")
    tree = workfolder.entry(root, "tree")
    debs.mkdir(exist_ok=True)
    tree.mkdir(exist_ok=True)
    for start in range(0, len(packages), BATCH):
        batch = packages[start:start + BATCH]
        wanted = [p for p in batch if not any(debs.glob(f"{p}_*.deb"))]
        if wanted:
            # A package that cannot be downloaded alone is named and left out.
            if subprocess.run(["apt-get", "download", "-q", *wanted], cwd=debs).returncode:
                for package in wanted:
                    if subprocess.run(["apt-get", "download", "-q", package], cwd=debs,
                                      capture_output=True).returncode:
                        print(f"archive_fonts: cannot download {package}", file=sys.stderr)
        print(f"archive_fonts: downloaded {min(start + BATCH, len(packages))} of "
              f"{len(packages)} packages", file=sys.stderr)
    lines = []
    kept = 0
    for package in packages:
        found = sorted(debs.glob(f"{package}_*.deb"))
        if not found:
            continue
        members = font_members(found[-1])
        if not members:
            continue
        subprocess.run(["dpkg-deb", "-x", str(found[-1]), str(tree)], check=True)
        kept += 1
        lines += [f"{package} {member}" for member in members]
    workfolder.write_output(manifest, "".join(line + "\n" for line in lines), root)
    used = subprocess.run(["du", "-sh", str(tree), str(debs)], capture_output=True,
                          text=True).stdout
    print(f"archive_fonts: {kept} of {len(packages)} packages hold {len(lines)} font files; "
          f"disk used:\n{used}", file=sys.stderr)


def faces(root):
    """(spec, package) for every face of the unpacked tree, in the manifest's order."""
    root = Path(root)
    tree = root / "tree"
    out = []
    for line in (root / MANIFEST).read_text().splitlines():
        package, member = line.split(" ", 1)
        path = tree / member
        if path.is_symlink() or not path.is_file():
            continue  # a link to a file listed under its own name, or one outside the tree
        kind = sfnt.describe(path)
        if kind.startswith("collection "):
            count = int(kind.split()[1])
            out += [(f"{member}:{index}", package) for index in range(min(count, 1000))]
        elif kind != "other":
            out.append((member, package))  # a damaged one is named and skipped by the tool
    return out


def main(arguments):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    commands = parser.add_subparsers(dest="command", required=True)
    commands.add_parser("packages")
    fetching = commands.add_parser("fetch")
    fetching.add_argument("root")
    fetching.add_argument("packages", nargs="*")
    listing = commands.add_parser("faces")
    listing.add_argument("root")
    listing.add_argument("--sample", type=int)
    listing.add_argument("--seed", type=int, default=1)
    options = parser.parse_args(arguments)
    if options.command == "packages":
        print("\n".join(archive_packages()))
    elif options.command == "fetch":
        if not shutil.which("apt-get") or not shutil.which("dpkg-deb"):
            parser.error("fetch needs apt-get and dpkg-deb")
        try:
            fetch(options.root, options.packages or archive_packages())
        except workfolder.Refused as refused:
            print(f"archive_fonts: {refused}", file=sys.stderr)
            return workfolder.USAGE_ERROR
    else:
        found = faces(options.root)
        if options.sample is not None:
            found = random.Random(options.seed).sample(found, min(options.sample, len(found)))
        print(f"# {len(found)} faces of the Debian archive's font packages, unpacked into "
              f"{Path(options.root).resolve() / 'tree'}")
        for spec, package in found:
            print(f"{spec} # {package}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
