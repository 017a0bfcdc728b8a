"""The driver confirmation checks through brisa-print-ticket: one table of merged tickets, requests
and the answers each must give."""
import json
import os
import subprocess
import sys
import tempfile

DRIVER = sys.argv[1]
PSF = 'http://schemas.microsoft.com/windows/2003/08/printing/printschemaframework'
PSK = 'http://schemas.microsoft.com/windows/2003/08/printing/printschemakeywords'
HEAD = (f'<psf:PrintTicket xmlns:psf="{PSF}" xmlns:psk="{PSK}" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance" '
        'xmlns:xsd="http://www.w3.org/2001/XMLSchema" xmlns:p="urn:private" version="1">')
CAPS_HEAD = HEAD.replace('PrintTicket', 'PrintCapabilities')

PAPER_CHANGED = "the printer's driver changed the paper size; nothing was sent (choose a paper size it has)"
ROLL = "the printer's driver gave a paper without a size (a roll?); nothing was sent"
NO_PAPER = "the printer's driver did not confirm the paper size; nothing was sent"
TURNED = "the printer's driver changed the orientation; nothing was sent"
SCALED = "the printer's driver would scale the sheets; nothing was sent"
CANT_COLLATE = "the printer's driver can't collate copies; nothing was sent (turn collation off, or print one copy at a time)"


def lost(what):
    return f"the printer's driver did not retain the requested {what}; nothing was sent"


def replaced(what):
    return f"the printer's driver replaced the {what} chosen in its dialog; nothing was sent (choose the settings again in its dialog)"


def feature(name, *options, body=''):
    return f'<psf:Feature name="{name}">' + ''.join(f'<psf:Option name="{o}"/>' for o in options) + body + '</psf:Feature>'


def scored(name, value):
    return f'<psf:ScoredProperty name="{name}"><psf:Value xsi:type="xsd:integer">{value}</psf:Value></psf:ScoredProperty>'


def media(w=None, h=None):
    props = (scored('psk:MediaSizeWidth', w) if w is not None else '') + (scored('psk:MediaSizeHeight', h) if h is not None else '')
    return f'<psf:Feature name="psk:PageMediaSize"><psf:Option name="psk:ISOA4">{props}</psf:Option></psf:Feature>'


def ticket(*parts):
    return HEAD + ''.join(parts) + '</psf:PrintTicket>'


def caps(*parts):
    return CAPS_HEAD + ''.join(parts) + '</psf:PrintCapabilities>'


def copies(n):
    return (f'<psf:ParameterInit name="psk:JobCopiesAllDocuments"><psf:Value xsi:type="xsd:integer">{n}</psf:Value>'
            '</psf:ParameterInit>')


PORTRAIT = feature('psk:PageOrientation', 'psk:Portrait')
LANDSCAPE = feature('psk:PageOrientation', 'psk:Landscape')
A4 = ['--paper', '210000', '297000']


def ok_size(w, h, warning=None):
    return {'width_um': w, 'height_um': h, 'warning': warning}


ONE_SIDE = "the printer's driver reported only 210000 µm of the paper; going on with the requested 210000 × 297000 µm"

# (name, command, ticket, extra arguments, files, answer)
PAPER = [
    ('250 and 100 off', ticket(media(210250, 297100), PORTRAIT), A4, ok_size(210250, 297100)),
    ('251 off in width', ticket(media(210251, 297000), PORTRAIT), A4, PAPER_CHANGED),
    ('251 off in height', ticket(media(210000, 296749), PORTRAIT), A4, PAPER_CHANGED),
    ('the turned report', ticket(media(297000, 210200), LANDSCAPE), A4 + ['--landscape'], ok_size(297000, 210200)),
    ('no request', ticket(media(1, 2), PORTRAIT), [], ok_size(1, 2)),
    ('roll with a request', ticket(media(210000), PORTRAIT), A4, ok_size(210000, 297000, ONE_SIDE)),
    ('roll with the long side', ticket(media(None, 297000), PORTRAIT), A4,
     ok_size(210000, 297000, ONE_SIDE.replace('only 210000', 'only 297000'))),
    ('roll of another width', ticket(media(100000), PORTRAIT), A4, PAPER_CHANGED),
    ('roll without a request', ticket(media(210000), PORTRAIT), [], ROLL),
    ('width 0 is absent', ticket(media(0, 297000), PORTRAIT), [], ROLL),
    ('both 0', ticket(media(0, 0), PORTRAIT), A4, ROLL),
    ('no paper feature', ticket(PORTRAIT), A4, NO_PAPER),
    ('private paper feature', ticket(media(210000, 297000).replace('psk:PageMediaSize', 'p:PageMediaSize'), PORTRAIT), A4, NO_PAPER),
    ('size through a parameter', ticket(media(210000).replace(scored('psk:MediaSizeWidth', 210000),
                                                          '<psf:ScoredProperty name="psk:MediaSizeWidth"><psf:ParameterRef name="psk:W"/>'
                                                          '</psf:ScoredProperty>'),
                                        '<psf:ParameterInit name="psk:W"><psf:Value>210000</psf:Value></psf:ParameterInit>', PORTRAIT), A4,
     ok_size(210000, 297000, ONE_SIDE)),
    ('first orientation option only', ticket(media(210000, 297000), feature('psk:PageOrientation', 'psk:Landscape', 'psk:Portrait')),
     A4, TURNED),
    ('landscape asked', ticket(media(210000, 297000), PORTRAIT), A4 + ['--landscape'], TURNED),
    ('no orientation', ticket(media(210000, 297000)), A4, TURNED),
    ('orientation without option', ticket(media(210000, 297000), feature('psk:PageOrientation')), A4, TURNED),
    ('private-prefix None', ticket(media(210000, 297000), PORTRAIT, feature('psk:PageScaling', 'psk:Fit', 'p:None')), A4,
     ok_size(210000, 297000)),
    ('scaling without None', ticket(media(210000, 297000), PORTRAIT, feature('psk:PageScaling', 'psk:FitApplicationBleed', 'psk:Custom')),
     A4, SCALED),
    ('paper decides before orientation', ticket(media(100, 100)), A4, PAPER_CHANGED),
    ('unreadable', HEAD, A4, 'printer XML: no element found at line 1, column 324'),
]

DUPLEX_CAPS = caps(feature('psk:JobDuplexAllDocumentsContiguously', 'psk:OneSided', 'psk:TwoSidedLongEdge'))
NO_COLLATE_CAPS = caps(feature('psk:DocumentCollate', 'psk:Uncollated'))
COLLATE_CAPS = caps(feature('psk:DocumentCollate', 'psk:Collated', 'psk:Uncollated'))
COLOUR_CAPS = caps(feature('psk:PageOutputColor', 'psk:Color', 'psk:Monochrome'))
GREY_CAPS = caps(feature('psk:PageOutputColor', 'psk:Grayscale'))
OK = {'ok': True}

JOB = [
    ('copies 0 expect 1', ticket(copies(1)), ['--copies', '0', '--sheets', '1'], None, OK),
    ('copies 5000 expect 999', ticket(copies(999)), ['--copies', '5000', '--sheets', '1'], None, OK),
    ('copies lost', ticket(copies(1)), ['--copies', '3', '--sheets', '1'], None, lost('copy count')),
    ('no copies init', ticket(), ['--sheets', '1'], None, lost('copy count')),
    ('copies as a feature', ticket(feature('psk:JobCopiesAllDocuments')), ['--sheets', '1'], None, lost('copy count')),
    ('collated kept', ticket(copies(2), feature('psk:DocumentCollate', 'psk:Collated')), ['--copies', '2', '--sheets', '2'], None, OK),
    ('collation lost', ticket(copies(2)), ['--copies', '2', '--sheets', '2'], COLLATE_CAPS, lost('collation')),
    ('collation unknown', ticket(copies(2), feature('psk:DocumentCollate', 'psk:Uncollated')), ['--copies', '2', '--sheets', '2'], None,
     lost('collation')),
    ("can't collate", ticket(copies(2)), ['--copies', '2', '--sheets', '2'], NO_COLLATE_CAPS, CANT_COLLATE),
    ('uncollated without the feature', ticket(copies(2)), ['--copies', '2', '--sheets', '2', '--uncollated'], NO_COLLATE_CAPS, OK),
    ('uncollated lost', ticket(copies(2), feature('psk:DocumentCollate', 'psk:Collated')),
     ['--copies', '2', '--sheets', '2', '--uncollated'], COLLATE_CAPS, lost('collation')),
    ('one sheet: no collation', ticket(copies(2)), ['--copies', '2', '--sheets', '1'], COLLATE_CAPS, OK),
    ('one copy: no collation', ticket(copies(1)), ['--sheets', '9'], COLLATE_CAPS, OK),
    ('one-sided without duplex', ticket(copies(1)), ['--sheets', '1', '--duplex', 'OneSided'], caps(), OK),
    ('one-sided, duplex unknown', ticket(copies(1)), ['--sheets', '1', '--duplex', 'OneSided'], None, lost('simplex/duplex setting')),
    ('two-sided split', ticket(copies(1), feature('psk:JobDuplexAllDocumentsContiguously', 'psk:TwoSidedLongEdge'),
                               feature('psk:DocumentDuplex', 'psk:OneSided')),
     ['--sheets', '1', '--duplex', 'TwoSidedLongEdge'], DUPLEX_CAPS, lost('simplex/duplex setting')),
    ('two-sided kept at document level', ticket(copies(1), feature('psk:DocumentDuplex', 'psk:TwoSidedLongEdge')),
     ['--sheets', '1', '--duplex', 'TwoSidedLongEdge'], DUPLEX_CAPS, OK),
    ('two-sided missing', ticket(copies(1)), ['--sheets', '1', '--duplex', 'TwoSidedShortEdge'], caps(), lost('simplex/duplex setting')),
    ('monochrome without colour', ticket(copies(1)), ['--sheets', '1', '--mono'], GREY_CAPS, OK),
    ('monochrome lost', ticket(copies(1), feature('psk:PageOutputColor', 'psk:Color')), ['--sheets', '1', '--mono'], COLOUR_CAPS,
     lost('grayscale')),
    ('monochrome, colour unknown', ticket(copies(1)), ['--sheets', '1', '--mono'], None, lost('grayscale')),
    ('grayscale kept', ticket(copies(1), feature('psk:PageOutputColor', 'psk:Grayscale')), ['--sheets', '1', '--mono'], COLOUR_CAPS, OK),
    ('colour check skipped', ticket(copies(1)), ['--sheets', '1', '--mono', '--skip-colour'], COLOUR_CAPS, OK),
    ('copies decide first', ticket(feature('psk:PageOutputColor', 'psk:Color')), ['--sheets', '1', '--mono'], COLOUR_CAPS,
     lost('copy count')),
]

MEDIA_TYPE = ('<psf:Feature name="psk:PageMediaType"><psf:Option name="psk:Plain">{}</psf:Option></psf:Feature>')
RESOLUTION = ('<psf:Feature name="psk:PageResolution"><psf:Option>{}</psf:Option></psf:Feature>')
DIALOG = [
    ('media type by name with extras', ticket(MEDIA_TYPE.format('')), ticket(MEDIA_TYPE.format(scored('p:Weight', 80))), OK),
    ('media type replaced', ticket(MEDIA_TYPE.format('')), ticket(MEDIA_TYPE.format('').replace('Plain', 'Glossy')), replaced('media type')),
    ('media type missing', ticket(MEDIA_TYPE.format('')), ticket(), replaced('media type')),
    ('no resolution in the dialog', ticket(), ticket(RESOLUTION.format(scored('psk:ResolutionX', 600))), OK),
    ('resolution property kept', ticket(RESOLUTION.format(scored('psk:ResolutionX', 600))),
     ticket(RESOLUTION.format(scored('psk:ResolutionY', 300) + scored('psk:ResolutionX', '+0600'))), OK),
    ('resolution property changed', ticket(RESOLUTION.format(scored('psk:ResolutionX', 600))),
     ticket(RESOLUTION.format(scored('psk:ResolutionX', 300))), replaced('resolution')),
    ('empty option skipped', ticket(RESOLUTION.format('')), ticket(), OK),
    ('quality', ticket(feature('psk:PageOutputQuality', 'psk:High')), ticket(feature('psk:PageOutputQuality', 'p:High')),
     replaced('print quality')),
    ('unreadable dialog', '<!DOCTYPE x><x/>', ticket(), 'printer XML: document type declarations are not allowed at line 1, column 1'),
    ('unbounded dialog', '<a>' * 300, ticket(), 'printer XML has more than 256 levels of nesting'),
]


def write(folder, name, text):
    path = os.path.join(folder, name)
    with open(path, 'w', encoding='utf-8') as f:
        f.write(text)
    return path


def answer(args):
    out = subprocess.run([DRIVER, *args], capture_output=True, timeout=10)
    got = json.loads(out.stdout)
    if out.returncode not in (0, 1) or (out.returncode == 1) != ('error' in got):
        return f'exit {out.returncode}'
    return got['error'] if 'error' in got else got


failures = []
with tempfile.TemporaryDirectory() as folder:
    for name, text, extra, want in PAPER:
        got = answer(['confirm-paper', write(folder, 't.xml', text), *extra])
        if got != want:
            failures.append(f'confirm-paper {name}: {got!r} != {want!r}')
    for name, text, extra, capabilities, want in JOB:
        args = ['confirm-job', write(folder, 't.xml', text), *extra]
        if capabilities is not None:
            args += ['--caps', write(folder, 'c.xml', capabilities)]
        got = answer(args)
        if got != want:
            failures.append(f'confirm-job {name}: {got!r} != {want!r}')
    for name, dialog, merged, want in DIALOG:
        got = answer(['confirm-dialog', write(folder, 'd.xml', dialog), write(folder, 'm.xml', merged)])
        if got != want:
            failures.append(f'confirm-dialog {name}: {got!r} != {want!r}')

for f in failures:
    print(f)
sys.exit(1 if failures else 0)
