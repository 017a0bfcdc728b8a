"""brisa-print-ticket beside Python readings of the paper match, the spool file name and the ticket
prefix alignment, over seeded cases."""
import concurrent.futures
import json
import os
import random
import subprocess
import sys
import tempfile
import unicodedata
import xml.parsers.expat

DRIVER = sys.argv[1]
PSF = 'http://schemas.microsoft.com/windows/2003/08/printing/printschemaframework'
PSK = 'http://schemas.microsoft.com/windows/2003/08/printing/printschemakeywords'
XSI = 'http://www.w3.org/2001/XMLSchema-instance'
XSD = 'http://www.w3.org/2001/XMLSchema'
failures = []


def run(args, stdin=None):
    out = subprocess.run([DRIVER, *args], capture_output=True, timeout=10, input=stdin)
    return out.returncode, out.stdout.decode()


def with_file(data, f):
    with tempfile.NamedTemporaryFile(delete=False) as t:
        t.write(data)
        path = t.name
    try:
        return f(path)
    finally:
        os.unlink(path)


# Paper matching ---------------------------------------------------------------------------------

STANDARD = [
    (612, 792, ['Letter', 'US Letter']), (612, 1008, ['Legal', 'US Legal']),
    (792, 1224, ['Tabloid', 'Ledger', 'ANSI B']), (419.53, 595.28, ['A5']), (595.28, 841.89, ['A4']),
    (841.89, 1190.55, ['A3']), (1190.55, 1683.78, ['A2']), (1683.78, 2383.94, ['A1']),
    (2383.94, 3370.39, ['A0']), (648, 864, ['ARCH A']), (864, 1296, ['ARCH B']), (1296, 1728, ['ARCH C']),
    (1728, 2592, ['ARCH D']), (2160, 3024, ['ARCH E1']), (2592, 3456, ['ARCH E']), (1224, 1584, ['ANSI C']),
    (1584, 2448, ['ANSI D']), (2448, 3168, ['ANSI E']),
]


def alphabetic(c):
    return unicodedata.category(c)[0] == 'L' or unicodedata.category(c) == 'Nl'


def numeric(c):
    return unicodedata.category(c) in ('Nd', 'Nl', 'No')


def name_matches(name, alias):
    if name is None:
        return False
    n, a = name.encode(), alias.encode()
    if len(a) > len(n) or (len(n) > len(a) and 0x80 <= n[len(a)] < 0xC0):
        return False
    if n[:len(a)].lower() != a.lower():  # bytes: ASCII letters only
        return False
    rest = n[len(a):].decode()
    dropped = 0
    while dropped < len(rest) and not (alphabetic(rest[dropped]) or numeric(rest[dropped])):
        dropped += 1
    rest2 = rest[dropped:]
    if not rest2:
        return True
    if alphabetic(rest2[0]):
        return False
    return dropped > 0


def to_um(points):
    v = points * 25400 / 72
    r = int(v + 0.5) if v >= 0 else 0
    return min(r, 4294967295)


def match(papers, w, h):
    s, l = min(w, h), max(w, h)
    if not all(0 < v <= 14400 for v in (s, l)):
        return None
    S, L = to_um(s), to_um(l)
    aliases = next((a for (rs, rl, a) in STANDARD if abs(s - rs) <= 0.5 and abs(l - rl) <= 0.5), [])
    named = lambda p: any(name_matches(p['name'], a) for a in aliases)
    cands = []
    for i, p in enumerate(papers):
        lo, hi = sorted((p['w'], p['h']))
        d1, d2 = abs(lo - S), abs(hi - L)
        if max(d1, d2) <= 250:
            cands.append((not named(p), not p['kw'], d1 + d2, i))
    if cands:
        return min(cands)[3]
    partial = [i for i, p in enumerate(papers) if p['kw'] and (p['w'] == 0) != (p['h'] == 0)
               and (abs(max(p['w'], p['h']) - S) <= 250 or abs(max(p['w'], p['h']) - L) <= 250)]
    if len(partial) == 1:
        p = papers[partial[0]]
        return partial[0] if p['name'] is None or named(p) else None
    left = [i for i in partial if named(papers[i])]
    return left[0] if len(left) == 1 else None


def esc(t):
    return t.replace('&', '&amp;').replace('<', '&lt;')


def caps_xml(papers):
    out = [f'<psf:PrintCapabilities xmlns:psf="{PSF}" xmlns:psk="{PSK}" xmlns:xsi="{XSI}" xmlns:xsd="{XSD}" '
           f'xmlns:p="urn:private" version="1"><psf:Feature name="psk:PageMediaSize">']
    for i, p in enumerate(papers):
        out.append(f'<psf:Option name="{"psk" if p["kw"] else "p"}:Paper{i}">')
        if p['name'] is not None:
            out.append(f'<psf:Property name="psk:DisplayName"><psf:Value xsi:type="xsd:string">{esc(p["name"])}'
                       '</psf:Value></psf:Property>')
        for key, side in (('MediaSizeWidth', p['w']), ('MediaSizeHeight', p['h'])):
            if side:
                out.append(f'<psf:ScoredProperty name="psk:{key}"><psf:Value xsi:type="xsd:integer">{side}'
                           '</psf:Value></psf:ScoredProperty>')
        out.append('</psf:Option>')
    out.append('</psf:Feature></psf:PrintCapabilities>')
    return ''.join(out).encode()


NAMES = ['Letter', 'Letter (8.5 x 11 in)', 'Letter Small', 'LETTER', 'letter8', 'US Letter', 'Legal', 'A4',
         'A4 (210 x 297 mm)', 'A40', 'A4\u00e9', 'A4 \u00e9t\u00e9', 'A4 \u0663', 'A4\u0663', 'A4 \u00bd',
         'A4\u2014\u2161', 'ARCH E1', 'ARCH E 36x48', 'ARCH E', 'arch e', 'Tabloid', 'Ledger 11x17', 'ANSI B',
         'A5', 'A3 ', 'Roll', 'Custom', '\u4e2d\u6587 A4', 'A4\u0301 5', 'Ж', None]


def seeded_papers(rng, page):
    papers = []
    for _ in range(rng.randint(0, 8)):
        s, l, _ = page if rng.random() < 0.5 else rng.choice(STANDARD)
        w, h = to_um(s), to_um(l)
        if rng.random() < 0.5:
            w, h = h, w
        w += rng.choice([0, 0, 250, -250, 251, -251, 100])
        h += rng.choice([0, 0, 250, -251, 30])
        roll = rng.random()
        if roll < 0.15:
            h = 0
        elif roll < 0.25:
            w = 0
        papers.append({'name': rng.choice(NAMES), 'w': max(w, 0), 'h': max(h, 0), 'kw': rng.random() < 0.6})
    return papers


def check_paper_match():
    rng = random.Random(2220)
    cases = []
    with tempfile.TemporaryDirectory() as folder:
        args = ['match']
        for n in range(2000):
            page = rng.choice(STANDARD)
            papers = seeded_papers(rng, page)
            s, l, _ = page
            w, h = (s, l) if rng.random() < 0.5 else (l, s)
            if rng.random() < 0.1:
                w += rng.choice([0.4, 0.6, -0.7])
            path = os.path.join(folder, f'{n}.xml')
            with open(path, 'wb') as f:
                f.write(caps_xml(papers))
            args += [path, repr(w), repr(h)]
            cases.append((papers, w, h))
        code, out = run(args)
    answers = out.splitlines()
    if code != 0 or len(answers) != len(cases):
        failures.append(f'match: exit {code}, {len(answers)} answers')
        return
    wrong = [(json.loads(a), match(*c), c) for a, c in zip(answers, cases) if json.loads(a) != match(*c)]
    for got, want, case in wrong[:5]:
        failures.append(f'match: {got} != {want} for {case}')
    kinds = {'none': 0, 'first': 0, 'later': 0}
    for a in answers:
        v = json.loads(a)
        kinds['none' if v is None else 'first' if v == 0 else 'later'] += 1
    if min(kinds.values()) < 100:
        failures.append(f'match: the seeded lists are too alike: {kinds}')


check_paper_match()


# Ticket prefix alignment ----------------------------------------------------------------------

STD_DECLS = f'xmlns:psf="{PSF}" xmlns:psk="{PSK}" xmlns:xsi="{XSI}" xmlns:xsd="{XSD}"'


class Slot:
    """A prefix written in the ticket; `rewritten` when the alignment must change it."""

    def __init__(self, prefix, rewritten):
        self.prefix, self.rewritten = prefix, rewritten


def render(parts, renames):
    out = []
    for p in parts:
        if isinstance(p, Slot):
            out.append(renames.get(p.prefix, p.prefix) if p.rewritten and renames is not None else p.prefix)
        else:
            out.append(p)
    return ''.join(out)


def seeded_ticket(rng):
    uris = [f'urn:driver:{i}' for i in range(rng.randint(1, 3))]
    base_prefixes = [f'ns{i:04}' for i in range(len(uris))]
    rng.shuffle(base_prefixes)
    base = f'<psf:PrintTicket {STD_DECLS} ' + ' '.join(f'xmlns:{p}="{u}"' for p, u in zip(base_prefixes, uris)) + ' version="1"/>'
    pool = ['ns0101', 'drv', 'p', 'xé', 'ns0005']
    rng.shuffle(pool)
    mine = [rng.choice([bp, pool[i]]) for i, bp in enumerate(base_prefixes)]
    if all(m == bp for m, bp in zip(mine, base_prefixes)):
        mine[0] = pool[0]
    renames = {m: bp for m, bp in zip(mine, base_prefixes) if m != bp}
    lonely = ('solo', 'urn:not-in-default') if rng.random() < 0.5 else None
    decls = [(m, u) for m, u in zip(mine, uris)] + ([lonely] if lonely else [])
    rng.shuffle(decls)
    prefixes = [d[0] for d in decls]
    quote = lambda: rng.choice('"\'')
    sp = lambda: rng.choice(['', ' ', '\n  '])
    eq = lambda: rng.choice(['=', ' = ', '=\n'])
    parts = ['<?xml version="1.0" encoding="UTF-8"?>\r\n<psf:PrintTicket ', STD_DECLS]
    for p, u in decls:
        parts += [rng.choice([' ', '\n ', '\t']), 'xmlns:', Slot(p, True), f'{eq()}{(q := quote())}{u}{q}']
    parts.append(' version="1">')
    for _ in range(rng.randint(0, 6)):
        pf = rng.choice(prefixes + ['psk'])
        q = quote()
        parts += [sp(), '<psf:Feature name', eq(), q, Slot(pf, True), f':F{rng.randint(0, 9)}{q}>']
        if rng.random() < 0.3:
            parts.append(f'<!-- {rng.choice(prefixes)}:comment -->')
        for _ in range(rng.randint(0, 3)):
            po = rng.choice(prefixes + ['psk'])
            q = quote()
            parts += ['<psf:Option name=', q, Slot(po, True), f':O{q}']
            if rng.random() < 0.5:
                pc = rng.choice(prefixes + ['psk'])
                parts += [' constrained=', q, Slot(pc, True), f':None{q}']
            parts.append('>')
            kind = rng.random()
            pv = rng.choice(prefixes + ['psk'])
            if kind < 0.4:
                parts += ['<psf:ScoredProperty name="psk:S"><psf:Value xsi:type="xsd:QName">', rng.choice(['', ' ', '\u2003']),
                          Slot(pv, True), ':Q</psf:Value></psf:ScoredProperty>']
            elif kind < 0.6:
                parts += ['<psf:Property name="psk:P"><psf:Value xsi:type=', q, Slot(pv, True), f':Custom{q}>',
                          Slot(pv, False), ':kept</psf:Value></psf:Property>']
            elif kind < 0.8:
                parts += ['<psf:Property name="', Slot(pv, False), 'NoColon" xsi:nil="', Slot(pv, True), ':n"/>']
            else:
                parts += ['<psf:Property name="plain"><psf:Value>', Slot(pv, False), ':text &amp; \u00e9</psf:Value></psf:Property>']
            parts.append('</psf:Option>')
        parts.append('</psf:Feature>')
    parts.append('\n</psf:PrintTicket>')
    return parts, renames, base, decls


def python_root_decls(data):
    """The prefixed declarations on the root element, as Python's expat reports them."""
    p = xml.parsers.expat.ParserCreate(namespace_separator=' ')
    found, started = [], []
    p.StartNamespaceDeclHandler = lambda prefix, uri: None if started else found.append((prefix, uri))
    p.StartElementHandler = lambda name, attrs: started.append(name)
    p.Parse(data, True)
    return sorted(d for d in found if d[0])


def check_align():
    rng = random.Random(2221)
    cases = [seeded_ticket(rng) for _ in range(500)]
    with tempfile.TemporaryDirectory() as folder:
        jobs = []
        for n, (parts, _, base, _) in enumerate(cases):
            paths = [os.path.join(folder, f'{n}.{kind}.xml') for kind in ('t', 'b')]
            for path, text in zip(paths, (render(parts, None), base)):
                with open(path, 'wb') as f:
                    f.write(text.encode())
            jobs.append([DRIVER, 'align', *paths])
        with concurrent.futures.ThreadPoolExecutor(4) as pool:
            results = list(pool.map(lambda args: subprocess.run(args, capture_output=True, timeout=10), jobs))
    for n, ((parts, renames, base, decls), out) in enumerate(zip(cases, results)):
        want = render(parts, renames).encode()
        if out.returncode != 0 or out.stdout != want:
            failures.append(f'align #{n}: exit {out.returncode}, {out.stdout[:200]!r} != {want[:200]!r}')
            if len(failures) > 5:
                return
            continue
        expected = sorted((renames.get(p, p), u) for p, u in decls)
        if [d for d in python_root_decls(out.stdout) if d[1].startswith('urn:')] != expected:
            failures.append(f'align #{n}: Python reads other declarations')


check_align()


# Spool file name and printer list ---------------------------------------------------------------

def python_alnum(c):
    return c.isalnum()


def spool_name(name):
    if len(name.encode()) >= 4 and (name.endswith('.pdf') or name.endswith('.PDF')):
        name = name[:-4]
    kept = ''
    for c in name[:100]:
        piece = c if python_alnum(c) or c in ' ()-._' else '_'
        if len((kept + piece).encode()) > 250:
            break
        kept += piece
    kept = kept.rstrip('. ').lstrip()
    if not kept:
        return 'Print.pdf'
    stem = kept.split('.', 1)[0].rstrip().upper()
    reserved = stem in ('CON', 'PRN', 'AUX', 'NUL') or (len(stem) == 4 and stem[:3] in ('COM', 'LPT') and stem[3] in '0123456789')
    return ('_' if reserved else '') + kept + '.pdf'


SPOOL_PIECES = ['a', 'Z', '7', 'é', '中', '٣', '½', '́', '☃', '$', '/', ':', '.', '..', ' ', '(',
                ')', '-', '_', '\t', '　', 'con', 'Com7', 'COM10', 'lpt9', '.pdf', '.PDF', 'x' * 150, '中' * 100]


def check_spool_names():
    rng = random.Random(2222)
    names = ['con', 'Com7.txt', 'COM10', 'x' * 150, '中' * 100, '.pdf', '...', '']
    names += [''.join(rng.choice(SPOOL_PIECES) for _ in range(rng.randint(1, 8))) for _ in range(300)]
    with tempfile.TemporaryDirectory() as folder:
        code, out = run(['spool-name'], json.dumps(names[0]).encode())
        if code != 0 or json.loads(out) != spool_name(names[0]):
            failures.append(f'spool-name of one name: {out}')
        code, out = run(['spool-name'], json.dumps(names).encode())
        answers = json.loads(out) if code == 0 else [None] * len(names)
        for name, got in zip(names, answers):
            if got != spool_name(name):
                failures.append(f'spool-name {name!r}: {got!r} != {spool_name(name)!r}')
                continue
            if len(got.encode()) > 255:
                failures.append(f'spool-name {name!r}: {len(got.encode())} bytes')
                continue
            with open(os.path.join(folder, got), 'wb') as f:
                f.write(b'%PDF-1.4\n')


def check_printer_list():
    stdin = json.dumps({'printers': [{'name': 'laser', 'two_sided': 1}, {'name': 'Laser', 'two_sided': 0}, {'name': '  ', 'two_sided': 1},
                                     {'name': 'laser', 'two_sided': 0}, {'name': 'Zeta', 'two_sided': 2}],
                        'default': 'Zeta'}).encode()
    code, out = run(['printer-list'], stdin)
    want = [{'name': 'Laser', 'is_default': False, 'duplex': 'no'}, {'name': 'Zeta', 'is_default': True, 'duplex': 'unknown'},
            {'name': 'laser', 'is_default': False, 'duplex': 'yes'}]
    if code != 0 or json.loads(out) != want:
        failures.append(f'printer-list: {out}')


check_spool_names()
check_printer_list()

for f in failures:
    print(f)
sys.exit(1 if failures else 0)
