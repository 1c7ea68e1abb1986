#!/usr/bin/env python3
"""Plays every ActionScript 1/2 conformance movie with vlmplay and compares
its trace output with the original player's.

    run_conformance.py VLMPLAY [--dir DIR] [--known FILE] [--only NAME...] [-v]
                       [--jobs N] [--timeout S] [--list-failures]
    run_conformance.py VLMPLAY --case FOLDER --swf MOVIE


DIR defaults to $VLM_CONFORMANCE_DIR, else ../shared/conformance/avm1 next to
the source tree. Each movie folder holds test.swf, output.txt (expected trace
lines; CR LF read as LF) and test.toml (num_frames = N or num_ticks = N), and may
hold input.json, the mouse and key events fed to it (turned into a vlmplay
--input script; a Wait event moves on to the next frame). A movie runs with its folder as
the current folder (some load files next to them), N at a time (--jobs), each
ended after --timeout seconds. The known-failures file lists one movie per
line, `name  # what it needs`; --list-failures prints the failing movies in
that form (reason left empty) to start or check such a list.

With --case it runs one engine test folder (tests/engine/<case>): MOVIE is
the folder's movie.swfasm assembled at build time, expected.txt the output
(trace lines and `fscommand: CMD ARGS` lines), test.toml (optional) the
frame count as above, warnings.txt (optional) texts that must each appear
in a warning, and input.txt (optional) a vlmplay --input script. Exit status 0 when it matches, 1 otherwise.

Exit status: 0 when every failure is listed in the known-failures file and
every listed movie still fails; 1 otherwise; 77 (skip) when DIR is missing.
"""
import argparse
import concurrent.futures
import difflib
import json
import os
import re
import subprocess
import sys
import tempfile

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


# Windows key codes and characters of the named keys of input.json.
NAMED_KEYS = {
    'Backspace': (8, 8), 'Tab': (9, 9), 'Enter': (13, 13), 'LeftShift': (16, 0), 'RightShift': (16, 0),
    'LeftControl': (17, 0), 'RightControl': (17, 0), 'LeftAlt': (18, 0), 'CapsLock': (20, 0),
    'Escape': (27, 27), 'Space': (32, 32), 'PageUp': (33, 0), 'PageDown': (34, 0), 'End': (35, 0),
    'Home': (36, 0), 'ArrowLeft': (37, 0), 'ArrowUp': (38, 0), 'ArrowRight': (39, 0), 'ArrowDown': (40, 0),
    'Insert': (45, 0), 'Delete': (46, 127),
}


def key_of(key):
    """(key code, character) of an input.json key, or None for one we cannot name."""
    if isinstance(key, dict) and isinstance(key.get('Char'), str) and len(key['Char']) == 1:
        ch = key['Char']
        code = ord(ch.upper()) if ch.isalnum() and ord(ch) < 128 else {
            ';': 186, '=': 187, ',': 188, '-': 189, '.': 190, '/': 191, '`': 192,
            '[': 219, '\\': 220, ']': 221, "'": 222, '"': 222}.get(ch, 0)
        return code, ord(ch)
    return NAMED_KEYS.get(key) if isinstance(key, str) else None


def input_script(events):
    """The vlmplay --input lines of an input.json event list. Text input,
    clipboard and focus events have no counterpart and are left out; the
    character a key types is the one of the TextInput that follows it."""
    lines = []
    typed = {}
    for i, e in enumerate(events):
        kind = e.get('type')
        if kind == 'Wait':
            lines.append('wait')
        elif kind in ('MouseMove', 'MouseDown', 'MouseUp'):
            x, y = e['pos']
            word = {'MouseMove': 'move', 'MouseDown': 'down', 'MouseUp': 'up'}[kind]
            right = ' right' if e.get('btn') == 'Right' else ''
            lines.append('%s %g %g%s' % (word, x, y, right if kind != 'MouseMove' else ''))
        elif kind in ('KeyDown', 'KeyUp'):
            key = key_of(e.get('key'))
            if not key:
                continue
            code, ch = key
            name = json.dumps(e.get('key'), sort_keys=True)
            if kind == 'KeyDown':
                nxt = events[i + 1] if i + 1 < len(events) else {}
                if nxt.get('type') == 'TextInput' and len(nxt.get('codepoint', '')) == 1:
                    ch = ord(nxt['codepoint'])
                typed[name] = ch
                lines.append('keydown %d %d' % (code, ch))
            else:
                lines.append('keyup %d %d' % (code, typed.pop(name, ch)))
    return '\n'.join(lines) + '\n'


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
    options = ['--trace-only']
    events = os.path.join(folder, 'input.json')
    script = None
    if os.path.exists(events):
        with open(events, encoding='utf-8') as f:
            text = input_script(json.load(f))
        script = tempfile.NamedTemporaryFile('w', suffix='.txt', delete=False)
        script.write(text)
        script.close()
        options += ['--input', script.name]
    try:
        out, _, problem = play(vlmplay, os.path.join(folder, 'test.swf'), frames, options,
                               cwd=folder, timeout=timeout)
    finally:
        if script:
            os.unlink(script.name)
    if problem:
        return False, problem
    return compare(read_text(os.path.join(folder, 'output.txt')), out)


def run_case(vlmplay, folder, swf):
    """An engine test folder. Returns (passed, detail)."""
    toml = os.path.join(folder, 'test.toml')
    frames = frames_of(read_text(toml)) if os.path.exists(toml) else 1
    options = ['--show-fscommand']
    if os.path.exists(os.path.join(folder, 'input.txt')):
        options += ['--input', os.path.join(folder, 'input.txt')]
    out, err, problem = play(vlmplay, swf, frames, options)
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
