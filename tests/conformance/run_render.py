#!/usr/bin/env python3
"""Render reference test: draws each movie of the reference set with vlmplay
and compares the pictures with the ones the original player drew.

  run_render.py VLMPLAY [--dir DIR] [--known FILE] [--only FOLDER...]
                [--keep DIR] [--jobs N]

DIR (default ../shared/conformance/render next to the source tree, or
$VLM_RENDER_REFERENCE_DIR) holds index.txt and one folder per movie. Each
line of index.txt names a picture: category, folder, the frame after which it
is taken, the picture file, tolerance(s), outlier allowance(s), the quality
and whether the movie carries the AS3 flag.

A picture is compared with a rule that forgives anti-aliasing and one-pixel
shifts but still sees wrong, extra and missing content (see Compare). The
known-failures file lists pictures (`folder/picture  reason`) that may fail;
a listed picture that passes fails the run, so the list only shrinks.

Exit status: 0 all as expected, 1 an unexpected failure or pass, 77 the
reference set is missing.
"""
import argparse
import collections
import concurrent.futures
import os
import struct
import subprocess
import sys
import tempfile
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(os.path.dirname(HERE))


# --- PNG reading (8-bit greyscale, RGB, palette, grey+alpha, RGBA; no interlace)

def _paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def read_png(path):
    """Returns (width, height, rows) where rows[y] is a bytes object of RGB."""
    with open(path, 'rb') as f:
        data = f.read()
    if data[:8] != b'\x89PNG\r\n\x1a\n':
        raise ValueError(f'{path}: not a PNG file')
    pos, idat, palette = 8, [], None
    width = height = depth = ctype = interlace = None
    while pos + 8 <= len(data):
        length, kind = struct.unpack('>I4s', data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b'IHDR':
            width, height, depth, ctype, _, _, interlace = struct.unpack('>IIBBBBB', body)
        elif kind == b'PLTE':
            palette = body
        elif kind == b'IDAT':
            idat.append(body)
        elif kind == b'IEND':
            break
    if width is None or depth != 8 or interlace != 0 or ctype not in (0, 2, 3, 4, 6):
        raise ValueError(f'{path}: unsupported PNG (depth {depth}, colour type {ctype}, interlace {interlace})')
    channels = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}[ctype]
    raw = zlib.decompress(b''.join(idat))
    stride = width * channels
    rows, prev, at = [], bytearray(stride), 0
    for _ in range(height):
        filt, line = raw[at], bytearray(raw[at + 1:at + 1 + stride])
        at += 1 + stride
        bpp = channels
        if filt == 1:
            for i in range(bpp, stride):
                line[i] = (line[i] + line[i - bpp]) & 255
        elif filt == 2:
            for i in range(stride):
                line[i] = (line[i] + prev[i]) & 255
        elif filt == 3:
            for i in range(stride):
                left = line[i - bpp] if i >= bpp else 0
                line[i] = (line[i] + ((left + prev[i]) >> 1)) & 255
        elif filt == 4:
            for i in range(stride):
                left = line[i - bpp] if i >= bpp else 0
                upleft = prev[i - bpp] if i >= bpp else 0
                line[i] = (line[i] + _paeth(left, prev[i], upleft)) & 255
        elif filt != 0:
            raise ValueError(f'{path}: bad PNG filter {filt}')
        prev = line
        if ctype == 2:
            rgb = bytes(line)
        elif ctype == 6:
            rgb = bytes(b for i, b in enumerate(line) if i % 4 != 3)
        elif ctype == 0:
            rgb = bytes(v for g in line for v in (g, g, g))
        elif ctype == 4:
            rgb = bytes(v for g in line[0::2] for v in (g, g, g))
        else:
            rgb = b''.join(palette[3 * i:3 * i + 3] for i in line)
        rows.append(rgb)
    return width, height, rows


# --- The comparison rule

def _block_ranges(rows, width, height):
    """Per pixel and channel, the minimum and maximum over its 3x3 block
    (clipped at the picture's edges), as lists of flat byte rows."""
    hmin, hmax = [], []
    for row in rows:
        left = row[:3] + row[:-3]   # the pixel to the left (the edge pixel repeated)
        right = row[3:] + row[-3:]
        hmin.append(bytes(map(min, row, left, right)))
        hmax.append(bytes(map(max, row, left, right)))
    vmin, vmax = [], []
    for y in range(height):
        up, dn = max(0, y - 1), min(height - 1, y + 1)
        vmin.append(bytes(map(min, hmin[up], hmin[y], hmin[dn])))
        vmax.append(bytes(map(max, hmax[up], hmax[y], hmax[dn])))
    return vmin, vmax


def _bad_pixels(mine, lo, hi, limit, width, height):
    """The set of flat pixel indices where some channel lies more than limit
    below the block's minimum or above its maximum."""
    bad = set()
    out = lambda v, l, h: v + limit < l or v > h + limit
    for y in range(height):
        flags = list(map(out, mine[y], lo[y], hi[y]))
        for x, b in enumerate(map(any, zip(flags[0::3], flags[1::3], flags[2::3]))):
            if b:
                bad.add(y * width + x)
    return bad


def ink(rows):
    counts = collections.Counter()
    for row in rows:
        for i in range(0, len(row), 3):
            counts[row[i:i + 3]] += 1
    bg = counts.most_common(1)[0][0]
    n = 0
    for colour, k in counts.items():
        if max(abs(colour[c] - bg[c]) for c in range(3)) > 10:
            n += k
    return n


def compare(expected, actual, checks):
    """expected/actual: (width, height, rows). checks: [(tolerance, max_outliers)].
    Returns (passed, text)."""
    ew, eh, erows = expected
    aw, ah, arows = actual
    if (ew, eh) != (aw, ah):
        return False, f'size {aw}x{ah}, expected {ew}x{eh}'
    elo, ehi = _block_ranges(erows, ew, eh)
    alo, ahi = _block_ranges(arows, aw, ah)
    n_ink = ink(erows)
    total = ew * eh
    notes, ok = [], True
    cache = {}
    for tolerance, outliers in checks:
        t = max(tolerance, 10)
        if t not in cache:
            forward = _bad_pixels(arows, elo, ehi, t, ew, eh)
            reverse = _bad_pixels(erows, alo, ahi, max(t, 128), ew, eh)
            cache[t] = len(forward | reverse)
        bad = cache[t]
        allowed = max(outliers, min(total * 0.005, n_ink * 0.10))
        notes.append(f'T={t} bad={bad} allowed={allowed:.0f}')
        ok = ok and bad <= allowed
    return ok, ', '.join(notes)


# --- The reference set

Picture = collections.namedtuple('Picture', 'category folder frames picture checks quality as3')


def _numbers(text):
    return [0 if v == '-' else int(v) for v in text.split(',')]


def read_index(path):
    pictures = []
    with open(path, encoding='utf-8') as f:
        for line in f:
            line = line.strip()
            if not line or line.startswith('#'):
                continue
            cat, folder, frames, picture, tol, outl, quality, as3 = line.split()
            tols, outs = _numbers(tol), _numbers(outl)
            if len(outs) == 1 and len(tols) > 1:
                outs *= len(tols)
            if len(tols) == 1 and len(outs) > 1:
                tols *= len(outs)
            pictures.append(Picture(cat, folder, int(frames), picture, list(zip(tols, outs)), quality,
                                    as3 == 'as3-flag'))
    return pictures


def read_known(path):
    known = {}
    if not path:
        return known
    with open(path, encoding='utf-8') as f:
        for line in f:
            line = line.strip()
            if not line or line.startswith('#'):
                continue
            name, _, reason = line.partition(' ')
            known[name] = reason.strip()
    return known


def render_movie(vlmplay, movie_dir, pictures, out_dir):
    """Plays one movie once and draws every frame up to the last picture's.
    Returns {picture name: path or error text}."""
    last = max(p.frames for p in pictures)
    quality = pictures[0].quality
    cmd = [vlmplay, '--trace-only', '--frames', str(last), '--quality', quality,
           '--render-every', '1', out_dir, os.path.join(movie_dir, 'test.swf')]
    try:
        r = subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=120)
        err = r.stderr.decode('utf-8', 'replace').strip()
        failed = f'vlmplay exited {r.returncode}: {err[-300:]}' if r.returncode else None
    except subprocess.TimeoutExpired:
        failed = 'vlmplay timed out'
    result = {}
    for p in pictures:
        path = os.path.join(out_dir, f'frame-{p.frames:05d}.png')
        result[p.picture] = path if os.path.exists(path) else (failed or f'no picture after frame {p.frames}')
    return result


def check_movie(vlmplay, root, folder, pictures, keep):
    out_dir = os.path.join(keep, folder) if keep else tempfile.mkdtemp(prefix='vlm-render-')
    os.makedirs(out_dir, exist_ok=True)
    try:
        drawn = render_movie(vlmplay, os.path.join(root, folder), pictures, out_dir)
        results = []
        for p in pictures:
            got = drawn[p.picture]
            if not os.path.exists(got):
                results.append((p, False, got))
                continue
            expected = read_png(os.path.join(root, folder, p.picture))
            ok, text = compare(expected, read_png(got), p.checks)
            results.append((p, ok, text))
        return results
    finally:
        if not keep:
            for name in os.listdir(out_dir):
                os.remove(os.path.join(out_dir, name))
            os.rmdir(out_dir)


def main():
    ap = argparse.ArgumentParser(description=__doc__.split('\n\n')[0])
    ap.add_argument('vlmplay', type=os.path.abspath)
    default_dir = os.environ.get('VLM_RENDER_REFERENCE_DIR',
                                 os.path.join(os.path.dirname(SOURCE), 'shared', 'conformance', 'render'))
    ap.add_argument('--dir', default=default_dir)
    ap.add_argument('--known')
    ap.add_argument('--only', nargs='+', help='folders to check')
    ap.add_argument('--keep', help='keep the drawn frames in this folder')
    ap.add_argument('--jobs', type=int, default=2)
    args = ap.parse_args()

    index = os.path.join(args.dir, 'index.txt')
    if not os.path.exists(index):
        print(f'render reference set not found at {args.dir}; skipped')
        return 77
    pictures = read_index(index)
    known = read_known(args.known)
    movies = collections.OrderedDict()
    for p in pictures:
        if args.only and p.folder not in args.only:
            continue
        movies.setdefault(p.folder, []).append(p)

    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, args.jobs)) as pool:
        futures = [pool.submit(check_movie, args.vlmplay, args.dir, folder, ps, args.keep)
                   for folder, ps in movies.items()]
        results = [r for f in futures for r in f.result()]

    per_cat = collections.OrderedDict()
    unexpected = 0
    for p, ok, text in results:
        name = f'{p.folder}/{p.picture}'
        listed = name in known
        if ok and listed:
            status, unexpected = 'PASS (listed as failing: remove it from the list)', unexpected + 1
        elif ok:
            status = 'pass'
        elif listed:
            status = 'known failure'
        else:
            status, unexpected = 'FAIL', unexpected + 1
        print(f'{status:>13}  {name}  [{p.quality}] {text}')
        cat = per_cat.setdefault(p.category, [0, 0])
        cat[0] += ok
        cat[1] += 1
    print()
    passed = sum(c[0] for c in per_cat.values())
    for cat, (ok, n) in per_cat.items():
        print(f'{cat:>15}: {ok}/{n}')
    total = len(results)
    print(f'{"all":>15}: {passed}/{total} ({100.0 * passed / max(1, total):.0f}%)')
    if unexpected:
        print(f'{unexpected} picture(s) not as the known-failures list says')
    return 1 if unexpected else 0


if __name__ == '__main__':
    sys.exit(main())
