#!/usr/bin/python3
"""Runs the examples of the README's tour (or of another page of docs/) as a reader would, so that they cannot rot.

    readme_examples.py PAGE.md sh SAMPLES_DIR OTDRMEAS_DIR
    readme_examples.py PAGE.md c INCLUDE_DIR LIBRARY_DIR... [--cc CC]
    readme_examples.py PAGE.md python SAMPLES_DIR PYTHONPATH [--python PYTHON]

Each example is a fenced block preceded by `<!-- readme-example: KIND -->`.
Shell and Python examples run in a scratch folder beside a link named
`shared` to the sample folder's parent, so that the README's
`../shared/sor-samples/` paths resolve and nothing is written into the
source tree. A C example is compiled with warnings as errors against the
built library and run; its output must be the `c-output` block after it.
Exit status 77 (skipped) when the sample folder is absent.
"""
import argparse
import os
import pathlib
import re
import subprocess
import sys
import tempfile

SKIPPED = 77
MARKED_BLOCK = re.compile(r"<!-- readme-example: ([\w-]+) -->\s*\n```[^\n]*\n(.*?)\n```", re.S)


def examples(readme, kind):
    """The code of each block the README marks as an example of this kind, in order."""
    found = [code for marked, code in MARKED_BLOCK.findall(readme.read_text()) if marked == kind]
    if not found:
        sys.exit(f"{readme}: no block marked <!-- readme-example: {kind} -->")
    return found


def scratch_beside_samples(samples, scratch):
    """A working folder from which ../shared/sor-samples is the sample folder."""
    samples = pathlib.Path(samples).resolve()
    if not samples.is_dir():
        print(f"skipped: no sample folder at {samples}")
        sys.exit(SKIPPED)
    if samples.name != "sor-samples":
        sys.exit(f"{samples}: the README names the folder sor-samples")
    (scratch / "shared").symlink_to(samples.parent)
    tour = scratch / "tour"
    tour.mkdir()
    return tour


def run(command, cwd, env=None, stdin=None):
    result = subprocess.run(command, cwd=cwd, env=env, input=stdin, capture_output=True, text=True)
    if result.returncode != 0:
        sys.exit(f"{' '.join(map(str, command))} failed ({result.returncode}):\n{stdin or ''}\n"
                 f"--- stdout\n{result.stdout}--- stderr\n{result.stderr}")
    return result.stdout


def run_shell(readme, args, scratch):
    tour = scratch_beside_samples(args.paths[0], scratch)
    env = dict(os.environ, PATH=f"{args.paths[1]}:{os.environ['PATH']}")
    for code in examples(readme, "sh"):
        run(["bash", "-euo", "pipefail"], tour, env, stdin=code)
    written = sorted(p.name for p in tour.iterdir())
    print(f"shell examples ran; they wrote {written}")


def run_c(readme, args, scratch):
    include, *libraries = args.paths
    outputs = examples(readme, "c-output")
    programs = examples(readme, "c")
    if len(outputs) != len(programs):
        sys.exit("every C example needs the c-output block of what it prints")
    link = [f"-L{d}" for d in libraries] + [f"-Wl,-rpath,{d}" for d in libraries]
    for number, (code, expected) in enumerate(zip(programs, outputs)):
        source = scratch / f"example{number}.c"
        source.write_text(code + "\n")
        binary = scratch / f"example{number}"
        run([args.cc, "-std=c99", "-Wall", "-Wextra", "-Wpedantic", "-Werror", f"-I{include}",
             source, *link, "-lmeasqelm", "-o", binary], scratch)
        printed = run([binary], scratch)
        if printed.rstrip("\n") != expected.rstrip("\n"):
            sys.exit(f"C example {number} printed\n{printed}instead of the README's\n{expected}")
    print(f"{len(programs)} C example(s) compiled, ran and printed what the README shows")


def run_python(readme, args, scratch):
    tour = scratch_beside_samples(args.paths[0], scratch)
    env = dict(os.environ, PYTHONPATH=args.paths[1], PYTHONDONTWRITEBYTECODE="1")
    for code in examples(readme, "python"):
        print(run([args.python, "-"], tour, env, stdin=code), end="")
    print("Python examples ran")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("readme", type=pathlib.Path)
    parser.add_argument("kind", choices=["sh", "c", "python"])
    parser.add_argument("paths", nargs="+")
    parser.add_argument("--cc", default="cc")
    parser.add_argument("--python", default=sys.executable)
    args = parser.parse_args()
    args.paths = [str(pathlib.Path(p).resolve()) for p in args.paths]
    with tempfile.TemporaryDirectory() as scratch:
        {"sh": run_shell, "c": run_c, "python": run_python}[args.kind](args.readme, args, pathlib.Path(scratch))


if __name__ == "__main__":
    main()
