#!/usr/bin/env python3
"""Plays every ActionScript 1/2 conformance movie with vlmplay and compares
its trace output with the original player's.

    run_conformance.py VLMPLAY [--dir DIR] [--known FILE] [--only NAME...] [-v]
                       [--jobs N] [--timeout S] [--list-failures]
    run_conformance.py VLMPLAY --case FOLDER --swf MOVIE


DIR defaults to $VLM_CONFORMANCE_DIR, else ../shared/conformance/avm1 next to
the source tree. Each movie folder holds test.swf, output.txt (expected trace
lines; CR LF read as LF) and test.toml (num_frames = N or num_ticks = N). A movie runs with its folder as
the current folder (some load files next to them), N at a time (--jobs), each
ended after --timeout seconds. The known-failures file lists one movie per
line, `name  # what it needs`; --list-failures prints the failing movies in
that form (reason left empty) to start or check such a list.

With --case it runs one engine test folder (tests/engine/<case>): MOVIE is
the folder's movie.swfasm assembled at build time, expected.txt the output
(trace lines and `fscommand: CMD ARGS` lines), test.toml (optional) the
frame count as above, and warnings.txt (optional) texts that must each appear
in a warning. Exit status 0 when it matches, 1 otherwise.

Exit status: 0 when every failure is listed in the known-failures file and
every listed movie still fails; 1 otherwise; 77 (skip) when DIR is missing.
"""
import argparse
import concurrent.futures
import difflib
import os
import re
import subprocess
import sys

SKIP = 77
TIMEOUT_S = 10


def frames_of(toml_text):
    m = re.search(r'^\s*num_(?:frames|ticks)\s*=\s*(\d+)', toml_text, re.M)
    return int(m.group(1)) if m else 1


def read_known(path):
    names = set()
    if path and os.path.exists(path):
        with open(path, encoding='utf-8') as f:
            for line in f:
                line = line.split('#', 1)[0].strip()
                if line:
                    names.add(line)
    return names


def read_text(path):
    with open(path, 'rb') as f:
        return f.read().decode('utf-8', 'replace').replace('\r\n', '\n')


def play(vlmplay, swf, frames, options, cwd=None, timeout=TIMEOUT_S):
    """Returns (stdout, stderr, None) or (None, None, what went wrong)."""
    cmd = [os.path.abspath(vlmplay)] + options + ['--frames', str(frames), os.path.abspath(swf)]
    try:
        proc = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=timeout, cwd=cwd)
    except subprocess.TimeoutExpired:
        return None, None, 'timed out after %g s' % timeout
    err = proc.stderr.decode('utf-8', 'replace')
    if proc.returncode != 0:
        return None, None, 'exit status %d: %s' % (proc.returncode, err.strip())
    return proc.stdout.decode('utf-8', 'replace'), err, None


def compare(expected, actual):
    """Returns (passed, detail)."""
    if actual == expected:
        return True, ''
    diff = difflib.unified_diff(expected.splitlines(), actual.splitlines(), 'expected', 'actual', lineterm='', n=1)
    return False, '\n'.join(list(diff)[:40])


def run_one(vlmplay, folder, timeout=TIMEOUT_S):
    """A conformance movie. Returns (passed, detail)."""
    frames = frames_of(read_text(os.path.join(folder, 'test.toml')))
    out, _, problem = play(vlmplay, os.path.join(folder, 'test.swf'), frames, ['--trace-only'],
                           cwd=folder, timeout=timeout)
    if problem:
        return False, problem
    return compare(read_text(os.path.join(folder, 'output.txt')), out)


def run_case(vlmplay, folder, swf):
    """An engine test folder. Returns (passed, detail)."""
    toml = os.path.join(folder, 'test.toml')
    frames = frames_of(read_text(toml)) if os.path.exists(toml) else 1
    out, err, problem = play(vlmplay, swf, frames, ['--show-fscommand'])
    if problem:
        return False, problem
    ok, detail = compare(read_text(os.path.join(folder, 'expected.txt')), out)
    wanted = os.path.join(folder, 'warnings.txt')
    if os.path.exists(wanted):
        for text in read_text(wanted).splitlines():
            if text and text not in err:
                ok = False
                detail += '\nno warning says "%s"; the warnings were:\n%s' % (text, err)
    return ok, detail


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    source = os.path.dirname(os.path.dirname(here))
    ap = argparse.ArgumentParser()
    ap.add_argument('vlmplay')
    ap.add_argument('--dir', default=os.environ.get('VLM_CONFORMANCE_DIR') or
                    os.path.join(source, '..', 'shared', 'conformance', 'avm1'))
    ap.add_argument('--known', default=os.path.join(here, 'known_failures.txt'))
    ap.add_argument('--only', nargs='*')
    ap.add_argument('-v', '--verbose', action='store_true', help='show a diff for each failure')
    ap.add_argument('--jobs', type=int, default=2, help='movies played at the same time')
    ap.add_argument('--timeout', type=float, default=TIMEOUT_S, help='seconds one movie may take')
    ap.add_argument('--list-failures', action='store_true', help='print the failing movies only')
    ap.add_argument('--case', help='an engine test folder (with --swf)')
    ap.add_argument('--swf', help='the movie of --case')
    args = ap.parse_args()

    if args.case:
        ok, detail = run_case(args.vlmplay, args.case, args.swf)
        if not ok:
            print('FAIL %s' % os.path.basename(os.path.normpath(args.case)))
            print(detail)
        return 0 if ok else 1

    if not os.path.isdir(args.dir):
        print('avm1 conformance: skipped, no movies at %s' % args.dir)
        return SKIP
    names = sorted(d for d in os.listdir(args.dir) if os.path.isfile(os.path.join(args.dir, d, 'test.swf')))
    if args.only:
        names = [n for n in names if n in args.only]
    known = read_known(args.known)
    known_file = os.path.basename(args.known)

    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, args.jobs)) as pool:
        results = list(pool.map(lambda n: run_one(args.vlmplay, os.path.join(args.dir, n), args.timeout), names))
    if args.list_failures:
        for name, (ok, _) in zip(names, results):
            if not ok:
                print(name)
        return 0

    passed, failed, problems = [], [], []
    for name, (ok, detail) in zip(names, results):
        if ok:
            passed.append(name)
            if name in known:
                problems.append('%s now passes, remove it from %s' % (name, known_file))
        else:
            failed.append(name)
            tag = '' if name in known else ' (not in %s)' % known_file
            print('FAIL %s%s' % (name, tag))
            if args.verbose or name not in known:
                for line in detail.splitlines():
                    print('    ' + line)
            if name not in known:
                problems.append('%s fails' % name)
    for p in problems:
        print(p)
    print('%s: %d of %d movies match' % (os.path.basename(os.path.normpath(args.dir)), len(passed), len(names)))
    return 1 if problems and not args.only else 0


if __name__ == '__main__':
    sys.exit(main())
