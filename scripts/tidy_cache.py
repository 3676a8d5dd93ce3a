#!/usr/bin/env python3
"""Which sources of a compile database clang-tidy must look at again.

A source is checked again unless the same check of the same text was clean
before: the key of a source is a hash of clang-tidy's version, every
.clang-tidy file of the tree, and the source as the compiler sees it
(preprocessed, with the tree's own path taken out, so that every clone of
the tree on the machine shares the cache). Only clean checks are stamped.

  tidy_cache.py misses BUILD ROOT REGEX CACHE KEYS   prints the sources to check
                                                     and writes their keys to KEYS
  tidy_cache.py stamp CACHE KEYS                     stamps those keys as clean
"""
import concurrent.futures
import hashlib
import json
import os
import re
import shlex
import subprocess
import sys


def settings_digest(root):
    """clang-tidy's version and every .clang-tidy file of the tree."""
    digest = hashlib.sha256()
    version = subprocess.run(["clang-tidy-14", "--version"], capture_output=True, text=True)
    digest.update(version.stdout.encode())
    for folder, folders, files in sorted(os.walk(root)):
        folders[:] = sorted(f for f in folders if not f.startswith(("build", ".git")))
        if ".clang-tidy" in files:
            path = os.path.join(folder, ".clang-tidy")
            digest.update(os.path.relpath(path, root).encode())
            with open(path, "rb") as f:
                digest.update(f.read())
    return digest.hexdigest()


def preprocessed(entry):
    """The source of a database entry as the compiler sees it, or None."""
    args = entry["arguments"] if "arguments" in entry else shlex.split(entry["command"])
    kept = []
    skip = False
    for arg in args:
        if skip:
            skip = False
        elif arg in ("-o", "-MF", "-MT", "-MQ"):
            skip = True
        elif arg not in ("-c", "-MD", "-MMD"):
            kept.append(arg)
    # Comments kept: a NOLINT is part of what clang-tidy reads.
    run = subprocess.run(kept + ["-E", "-P", "-C"], cwd=entry["directory"], capture_output=True)
    return run.stdout if run.returncode == 0 else None


def key_of(entry, root, settings):
    text = preprocessed(entry)
    if text is None:
        return None  # checked every time: clang-tidy says why it fails
    digest = hashlib.sha256(settings.encode())
    digest.update(os.path.relpath(entry["file"], root).encode())
    digest.update(text.replace(root.encode(), b"@ROOT@"))
    return digest.hexdigest()


def misses(build, root, pattern, cache, keys_path):
    with open(os.path.join(build, "compile_commands.json")) as f:
        entries = [e for e in json.load(f) if re.search(pattern, e["file"])]
    settings = settings_digest(root)
    with concurrent.futures.ThreadPoolExecutor(os.cpu_count()) as pool:
        keys = list(pool.map(lambda e: key_of(e, root, settings), entries))
    wanted = {}
    for entry, key in zip(entries, keys):
        if key is None or not os.path.exists(os.path.join(cache, key)):
            wanted[entry["file"]] = key
    with open(keys_path, "w") as f:
        json.dump([k for k in wanted.values() if k], f)
    for path in sorted(wanted):
        print(path)


def stamp(cache, keys_path):
    os.makedirs(cache, exist_ok=True)
    with open(keys_path) as f:
        for key in json.load(f):
            open(os.path.join(cache, key), "w").close()


if __name__ == "__main__":
    if sys.argv[1:2] == ["misses"] and len(sys.argv) == 7:
        misses(*sys.argv[2:])
    elif sys.argv[1:2] == ["stamp"] and len(sys.argv) == 4:
        stamp(*sys.argv[2:])
    else:
        sys.exit(__doc__)
