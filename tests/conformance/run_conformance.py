#!/usr/bin/env python3
"""Plays every ActionScript 1/2 conformance movie with vlmplay and compares
its trace output with the original player's.

    run_conformance.py VLMPLAY [--dir DIR] [--known FILE] [--only NAME...] [-v]

DIR defaults to $VLM_CONFORMANCE_DIR, else ../shared/conformance/avm1 next to
the source tree. Each movie folder holds test.swf, output.txt (expected trace
lines; CR LF read as LF) and test.toml (num_frames = N or num_ticks = N).

Exit status: 0 when every failure is listed in the known-failures file and
every listed movie still fails; 1 otherwise; 77 (skip) when DIR is missing.
"""
import argparse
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


def run_one(vlmplay, folder):
    """Returns (passed, detail)."""
    with open(os.path.join(folder, 'test.toml'), encoding='utf-8') as f:
        frames = frames_of(f.read())
    with open(os.path.join(folder, 'output.txt'), 'rb') as f:
        expected = f.read().decode('utf-8', 'replace').replace('\r\n', '\n')
    cmd = [vlmplay, '--trace-only', '--frames', str(frames), os.path.join(folder, 'test.swf')]
    try:
        proc = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=TIMEOUT_S)
    except subprocess.TimeoutExpired:
        return False, 'timed out after %d s' % TIMEOUT_S
    actual = proc.stdout.decode('utf-8', 'replace')
    if proc.returncode != 0:
        return False, 'exit status %d: %s' % (proc.returncode, proc.stderr.decode('utf-8', 'replace').strip())
    if actual == expected:
        return True, ''
    diff = difflib.unified_diff(expected.splitlines(), actual.splitlines(), 'expected', 'actual', lineterm='', n=1)
    return False, '\n'.join(list(diff)[:40])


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
    args = ap.parse_args()

    if not os.path.isdir(args.dir):
        print('avm1 conformance: skipped, no movies at %s' % args.dir)
        return SKIP
    names = sorted(d for d in os.listdir(args.dir) if os.path.isfile(os.path.join(args.dir, d, 'test.swf')))
    if args.only:
        names = [n for n in names if n in args.only]
    known = read_known(args.known)

    passed, failed, problems = [], [], []
    for name in names:
        ok, detail = run_one(args.vlmplay, os.path.join(args.dir, name))
        if ok:
            passed.append(name)
            if name in known:
                problems.append('%s now passes, remove from known_failures.txt' % name)
        else:
            failed.append(name)
            tag = '' if name in known else ' (not in known_failures.txt)'
            print('FAIL %s%s' % (name, tag))
            if args.verbose or name not in known:
                for line in detail.splitlines():
                    print('    ' + line)
            if name not in known:
                problems.append('%s fails' % name)
    for p in problems:
        print(p)
    print('avm1 conformance: %d of %d movies match' % (len(passed), len(names)))
    return 1 if problems and not args.only else 0


if __name__ == '__main__':
    sys.exit(main())
