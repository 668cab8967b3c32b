#!/usr/bin/env python3
"""Compiles, for syntax and warnings only, every file of a build's compile_commands.json that the build did not
compile, with the build's own flags (-Werror among them): a new warning in a file that only the host builds is
still caught with each root's compiler and Qt, at a fraction of the cost of building everything there.

    check-warnings.py BUILD_DIR
"""
import json
import os
import shlex
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor


def syntax_only(entry):
    """The entry's command, compiling to nothing; None when its object file was built already."""
    words = shlex.split(entry["command"]) if "command" in entry else list(entry["arguments"])
    out = []
    obj = None
    i = 0
    while i < len(words):
        if words[i] == "-o" and i + 1 < len(words):
            obj = words[i + 1]
            i += 2
            continue
        out.append("-fsyntax-only" if words[i] == "-c" else words[i])
        i += 1
    if obj is not None and os.path.exists(os.path.join(entry["directory"], obj)):
        return None
    return out


def check(entry, command):
    done = subprocess.run(command, cwd=entry["directory"], stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                          text=True, errors="replace")
    return entry["file"], done.returncode, done.stdout


def main():
    if len(sys.argv) != 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    with open(os.path.join(sys.argv[1], "compile_commands.json"), encoding="utf-8") as f:
        entries = json.load(f)
    # Code generated into the build (Qt's moc and resources) is not ours, and not there before the build makes it.
    build = os.path.realpath(sys.argv[1])
    ours = [e for e in entries if not os.path.realpath(os.path.join(e["directory"], e["file"])).startswith(build + os.sep)]
    work = [(e, c) for e in ours if (c := syntax_only(e)) is not None]
    failed = 0
    with ThreadPoolExecutor(max_workers=os.cpu_count() or 2) as pool:
        for name, status, output in pool.map(lambda w: check(*w), work):
            if status != 0 or output.strip():
                failed += 1
                print(f"{name}:\n{output}", end="" if output.endswith("\n") else "\n")
    print(f"Warnings: {len(work)} files not built were compiled for syntax only, {failed} with a warning or error.")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
