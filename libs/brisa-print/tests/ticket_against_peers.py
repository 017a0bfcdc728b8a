"""brisa-print-ticket beside Python's expat: the tree's names, values and ranges on fixtures and a
seeded corpus, and the hostile documents refused in time."""
import json
import os
import random
import resource
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET
import xml.parsers.expat

DRIVER = sys.argv[1]
failures = []


def run(*args, data=None):
    with tempfile.NamedTemporaryFile(delete=False) as f:
        if data is not None:
            f.write(data)
        path = f.name
    try:
        out = subprocess.run([DRIVER, *args[:1], path, *args[1:]], capture_output=True, timeout=10)
        return out.returncode, out.stdout.decode()
    finally:
        os.unlink(path)


def python_tree(data):
    """Elements as Python's expat sees them; ranges from CurrentByteIndex and the end tag's '>'.
    Expat reports an empty tag's end just after it, with no event in between."""
    p = xml.parsers.expat.ParserCreate(namespace_separator=' ')
    p.ordered_attributes = True
    elements, stack, last = [], [], [None]

    def start(name, attrs):
        uri, _, local = name.rpartition(' ')
        e = {'uri': uri or None, 'local': local, 'begin': p.CurrentByteIndex,
             'attributes': [(attrs[i], attrs[i + 1]) for i in range(0, len(attrs), 2)]}
        elements.append(e)
        stack.append(e)
        last[0] = e

    def end(name):
        e = stack.pop()
        at = p.CurrentByteIndex
        empty = last[0] is e and data[at - 2:at] == b'/>'
        e['end'] = at if empty else data.index(b'>', at) + 1
        last[0] = None

    def other(*_):
        last[0] = None

    p.StartElementHandler = start
    p.EndElementHandler = end
    p.CharacterDataHandler = p.CommentHandler = p.ProcessingInstructionHandler = other
    p.Parse(data, True)
    return elements


def attribute_value(slice_bytes):
    """The decoded value of one `name="value"` slice, by expat without namespaces."""
    p = xml.parsers.expat.ParserCreate()
    got = []
    p.StartElementHandler = lambda name, attrs: got.append(list(attrs.values()))
    p.Parse(b'<x ' + slice_bytes + b'/>', True)
    return got[0][0]


def compare_tree(name, data):
    code, out = run('tree', data=data)
    if code != 0:
        failures.append(f'{name}: driver refused: {out}')
        return
    ours = json.loads(out)['elements']
    theirs = python_tree(data)
    if len(ours) != len(theirs):
        failures.append(f'{name}: {len(ours)} elements, Python {len(theirs)}')
        return
    for i, (o, t) in enumerate(zip(ours, theirs)):
        where = f'{name} element {i}'
        if (o['uri'], o['local']) != (t['uri'], t['local']):
            failures.append(f'{where}: {o["uri"]} {o["local"]} vs {t["uri"]} {t["local"]}')
        if o['range'] != [t['begin'], t['end']]:
            failures.append(f'{where}: range {o["range"]} vs {t["begin"]}..{t["end"]}')
        expected = [(a, v) for a, v in t['attributes']]
        got = [((a['uri'] + ' ' if a['uri'] else '') + a['local'], a['value']) for a in o['attributes']]
        if got != expected:
            failures.append(f'{where}: attributes {got} vs {expected}')
        for a in o['attributes'] + o['declarations']:
            s = data[a['range'][0]:a['range'][1]]
            if 'name' in a:
                written, value = a['name'], a['value']
            else:
                written, value = 'xmlns' + (':' + a['prefix'] if a['prefix'] else ''), a['uri']
            if s.split(b'=', 1)[0].strip().decode() != written or attribute_value(s) != value:
                failures.append(f'{where}: attribute slice {s!r} for {a}')


PSF = 'http://schemas.microsoft.com/windows/2003/08/printing/printschemaframework'
PSK = 'http://schemas.microsoft.com/windows/2003/08/printing/printschemakeywords'
FIXTURES = {
    'capabilities': f'''<?xml version="1.0" encoding="UTF-8"?>
<psf:PrintCapabilities xmlns:psf="{PSF}" xmlns:psk="{PSK}" version="1">
 <psf:Feature name="psk:PageOutputColor"><psf:Option name="psk:Grayscale"/></psf:Feature>
 <psf:Feature name="psk:DocumentDuplex"><psf:Option name="psk:TwoSidedLongEdge"><psf:ScoredProperty name="psk:X"><psf:Value>7</psf:Value></psf:ScoredProperty></psf:Option></psf:Feature>
</psf:PrintCapabilities>'''.encode(),
    'redeclared': (f'<a:PrintTicket xmlns:a="{PSF}" xmlns="{PSK}">\r\n <a:Feature a:name="x" xmlns:a="urn:private">'
                   '<!-- <b:c/> --><![CDATA[<not/>]]><?pi <x>?>&lt;&#x263A;&#233;\u00e9\u263a</a:Feature>'
                   '<f xmlns="" n=\'&quot;q&quot;\'/></a:PrintTicket>').encode(),
}


EQUALS = ['=', ' = ', '\n=']
VALUES = ['v', '&amp;', 'a>b', '\u00e9', '&#9;']


def corpus(seed, count):
    rnd = random.Random(seed)
    names = ['a', 'b:c', 'd:e', 'f']
    texts = ['t', ' ', '&amp;', '&#10;', '\u00e9', '\u263a', '<!--c-->', '<![CDATA[x<y]]>', '<?p d?>', '\r\n']
    for n in range(count):
        out, stack = [], []
        declared = [{'b', 'd'}]

        def tag(depth):
            name = rnd.choice(names)
            attrs = ''
            if rnd.random() < 0.3:
                attrs += f' xmlns:b="urn:b{rnd.randint(0, 3)}"'
            if rnd.random() < 0.2:
                attrs += f' xmlns="urn:d{rnd.randint(0, 3)}"' if rnd.random() < 0.7 else ' xmlns=""'
            for i in range(rnd.randint(0, 3)):
                q = rnd.choice('"\'')
                an = rnd.choice(['x', 'b:y', 'z'])
                if an in attrs:
                    continue
                attrs += f' {an}{rnd.choice(EQUALS)}{q}{rnd.choice(VALUES)}{q}'
            return name, attrs

        root = f'<r xmlns:b="urn:b" xmlns:d="urn:d">'
        out.append(root)
        for _ in range(rnd.randint(1, 40)):
            k = rnd.random()
            if k < 0.35 and len(stack) < 8:
                name, attrs = tag(len(stack))
                out.append(f'<{name}{attrs}>')
                stack.append(name)
            elif k < 0.55 and stack:
                out.append(f'</{stack.pop()}>')
            elif k < 0.7:
                name, attrs = tag(len(stack))
                out.append(f'<{name}{attrs}{rnd.choice(["/>", " />"])}')
            else:
                out.append(rnd.choice(texts))
        while stack:
            out.append(f'</{stack.pop()}>')
        out.append('</r>')
        yield f'corpus {seed}/{n}', ''.join(out).encode()


for name, data in list(FIXTURES.items()) + list(corpus(82, 40)):
    compare_tree(name, data)

# The CPU seconds the finished children have used: a loaded machine stretches the clock, not these.
def children_cpu():
    used = resource.getrusage(resource.RUSAGE_CHILDREN)
    return used.ru_utime + used.ru_stime


# Hostile documents: each refused with the expected text within 2 s of CPU.
laughs = '<?xml version="1.0"?>\n<!DOCTYPE l [<!ENTITY a "aaaaaaaaaa">' + ''.join(
    f'<!ENTITY {chr(98 + i)} "{("&" + chr(97 + i) + ";") * 10}">' for i in range(9)) + ']>\n<l>&j;</l>'
HOSTILE = [
    ('billion laughs', laughs.encode(), 'printer XML: document type declarations are not allowed at line 2, column 1'),
    ('external entity', b'<!DOCTYPE r [<!ENTITY x SYSTEM "file:///etc/hostname">]><r>&x;</r>',
     'printer XML: document type declarations are not allowed at line 1, column 1'),
    ('too large', b'<r>' + b' ' * (16 * 1024 * 1024) + b'</r>', 'printer XML has more than 16777216 bytes'),
    ('too deep', b'<a>' * 100000, 'printer XML has more than 256 levels of nesting'),
    ('too many nodes', b'<r>' + b'<a/>' * 1000000 + b'</r>', 'printer XML has more than 1000000 nodes'),
]
for name, data, expected in HOSTILE:
    began = children_cpu()
    code, out = run('check', data=data)
    took = children_cpu() - began
    if code != 1 or json.loads(out) != {'error': expected}:
        failures.append(f'{name}: {code} {out.strip()}')
    if took > 2:
        failures.append(f'{name}: took {took:.2f} CPU s')

# Written tickets: the XML declaration, the PrintTicket start tag with its namespaces, one line a
# feature or parameter indented by a space, and the end tag; well formed for xmllint and Python.
HEAD = (f'<psf:PrintTicket version="1" xmlns:psf="{PSF}" xmlns:psk="{PSK}" '
        'xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance" xmlns:xsd="http://www.w3.org/2001/XMLSchema"')
for args, count in [((), 7), (('--copies', '5', '--uncollated', '--mono', '--grayscale', '--duplex', 'TwoSidedLongEdge',
                               '--level', 'document', '--landscape'), 9), (('--mono',), 8)]:
    out = subprocess.run([DRIVER, 'write', *args], capture_output=True, check=True).stdout
    lines = out.decode().split('\n')
    if len(lines) != count or lines[1] != HEAD + '>' or not all(l.startswith(' <') for l in lines[2:-1]):
        failures.append(f'write {args}: {lines}')
    lint = subprocess.run(['xmllint', '--noout', '-'], input=out, capture_output=True)
    if lint.returncode != 0:
        failures.append(f'write {args}: xmllint {lint.stderr!r}')
    root = ET.fromstring(out)
    if root.tag != '{' + PSF + '}PrintTicket' or len(root) != count - 3:
        failures.append(f'write {args}: ElementTree {root.tag} {len(root)}')
empty = subprocess.run([DRIVER, 'empty'], capture_output=True, check=True).stdout.decode()
if empty != HEAD + '/>' or subprocess.run(['xmllint', '--noout', '-'], input=empty.encode()).returncode != 0:
    failures.append(f'empty: {empty}')

# The stripped dialog ticket is the source minus the slices of the removed features.
dialog = (f'<?xml version="1.0"?>\r\n<t:PrintTicket xmlns:t="{PSF}" xmlns:k="{PSK}" xmlns:p="urn:p">\r\n'
          ' <t:Feature name="k:PageMediaSize"><t:Option name="k:ISOA4"/></t:Feature>\r\n'
          ' <!-- é --><t:ParameterInit name="k:PageMediaSizeWidth"><t:Value>1</t:Value></t:ParameterInit>'
          '<t:Feature name="k:PageResolution"/><t:Feature name="p:PageScaling"/>'
          '<t:Feature name="k:PageOutputColor"><t:Option name="k:Color"/></t:Feature>\r\n</t:PrintTicket>').encode()
code, out = run('tree', data=dialog)
ranges = [e['range'] for e in json.loads(out)['elements']
          if any(a['local'] == 'name' and a['value'] in ('k:PageMediaSize', 'k:PageMediaSizeWidth', 'k:PageOutputColor')
                 for a in e['attributes'])]
expected = bytearray(dialog)
for begin, end in reversed(ranges):
    del expected[begin:end]
code, out = run('strip', '--mono', data=dialog)
if code != 0 or out.encode() != bytes(expected) or len(ranges) != 3:
    failures.append(f'strip: {out!r} vs {bytes(expected)!r}')
ET.fromstring(out.encode())
code, out = run('strip', data=dialog.replace(b'PrintTicket', b'PrintCapabilities'))
if code != 1 or json.loads(out) != {'error': "the printer driver's settings are not a PrintTicket it can read; "
                                             "choose them again in its dialog"}:
    failures.append(f'strip of capabilities: {out}')

# The summary of the fixture beside ElementTree's reading of it.
code, out = run('summary', data=FIXTURES['capabilities'])
if json.loads(out) != {'duplex': 'yes', 'color': 'no', 'monochrome': 'yes', 'collate': 'no'}:
    failures.append(f'summary: {out}')
code, out = run('grayscale', data=FIXTURES['capabilities'])
if json.loads(out) != {'grayscale': True}:
    failures.append(f'grayscale: {out}')

for f in failures:
    print(f)
sys.exit(1 if failures else 0)
