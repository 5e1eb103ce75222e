#!/usr/bin/python3
"""Checks the import of the workbook part and the document properties
against outside readings.

Usage: tests/workbook_part_check.py [-b BUILD_DIR] [--no-libreoffice]

1. The corpus: every xlsx and xlsm file whose workbook part has workbook
   protection, the 1904 system, a code name, manual calculation or a
   top-level AlternateContent, and every file with custom properties, read
   with ElementTree here and compared with the import's reply.
2. Workbooks written with openpyxl (manual calculation, iteration, precision
   as displayed, protection with a password, hidden and very hidden sheets,
   names of both scopes, an active tab, title and creator): the reply agrees
   with what openpyxl reads back.
3. The same workbooks saved again as xlsx by LibreOffice headless import the
   same, where LibreOffice keeps a setting; what it drops is listed.

Needs build/xlsx_dump, python3-openpyxl and, for step 3, soffice. Prints one
line per difference and a summary; exits 1 when a check fails.
"""

import glob
import json
import math
import os
import re
import subprocess
import sys
import tempfile
import zipfile
import xml.etree.ElementTree as ET

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
CORPUS = os.path.join(ROOT, '..', 'shared', 'corpus')
BUILD = os.path.join(ROOT, 'build')
USE_LO = True
args = sys.argv[1:]
while args:
    a = args.pop(0)
    if a == '-b':
        BUILD = args.pop(0)
    elif a == '--no-libreoffice':
        USE_LO = False
    else:
        sys.exit(__doc__)
DUMP = os.path.join(BUILD, 'xlsx_dump')

failures = []


def fail(where, text):
    failures.append(f'{where}: {text}')
    print(f'DIFF {where}: {text}')


def reply_of(path):
    got = subprocess.run([DUMP, path], capture_output=True, text=True, timeout=120)
    if got.returncode != 0:
        return None
    return json.loads(got.stdout)


def local(tag):
    return tag.rsplit('}', 1)[-1]


def attrs(el):
    return {local(k): v for k, v in el.attrib.items()}


def part(z, name):
    for n in z.namelist():
        if n.lstrip('/').lower() == name:
            return z.read(n)
    return None


def losses(reply):
    return {l['what']: l for l in reply.get('lost', [])}


SAFE = re.compile(r'^[A-Za-z0-9 .,\-_+/:#]{0,64}$')
B64 = re.compile(r'^[A-Za-z0-9+/=]{1,256}$')
ALGO = re.compile(r'^[A-Za-z0-9-]{1,256}$')
TRUE = ('true', '1')
PROTECT = ['lockStructure', 'lockWindows', 'lockRevision', 'workbookAlgorithmName', 'workbookHashValue',
           'workbookSaltValue', 'workbookSpinCount', 'workbookPassword']


def expected_protect(a):
    kept = {}
    for k in PROTECT:
        if k in a and (ALGO if k == 'workbookAlgorithmName' else B64).match(a[k]):
            kept[k] = a[k]
    return kept or None


def alternate_is_clean(el):
    return all(local(d.tag) in ('Choice', 'Fallback', 'absPath') for d in el.iter() if d is not el)


def expected_custom(data):
    """The custom properties kept and refused, by the import's rules."""
    kept, refused = [], 0
    root = ET.fromstring(data)
    for prop in root:
        if local(prop.tag) != 'property':
            continue
        name = prop.get('name', '')
        kids = list(prop)
        kind = local(kids[0].tag) if kids else ''
        text = ''.join(kids[0].itertext()) if kids else ''
        t = text.strip()
        ok = False
        if kind in ('lpwstr', 'lpstr'):
            ok, kind = True, 'lpwstr'
        elif kind == 'i4':
            ok = re.fullmatch(r'[+-]?\d+', t) is not None and -2**31 <= int(t) < 2**31
        elif kind == 'r8':
            try:
                ok = re.fullmatch(r'[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?', t) is not None and math.isfinite(float(t))
            except ValueError:
                ok = False
        elif kind == 'bool':
            ok = t in ('0', '1', 'true', 'false')
        if ok and name and len(name) <= 255 and len(text) <= 4096 and len(kept) < 256:
            kept.append([name, kind, text.rstrip('\r\n')])
        else:
            refused += 1
    return kept, refused


def check_corpus():
    files = sorted(f for d in ('readers', 'poi', 'excel-calc')
                   for f in glob.glob(os.path.join(CORPUS, d, '**', '*'), recursive=True)
                   if f.lower().endswith(('.xlsx', '.xlsm')))
    seen = {'protection': 0, '1904': 0, 'code name': 0, 'manual': 0, 'alternate': 0, 'custom': 0}
    for f in files:
        name = os.path.relpath(f, CORPUS)
        try:
            z = zipfile.ZipFile(f)
            book = part(z, 'xl/workbook.xml')
            root = ET.fromstring(book) if book else None
        except Exception:
            continue
        if root is None:
            continue
        custom = part(z, 'docprops/custom.xml')
        top = {local(el.tag): el for el in root}
        pr = next((el for el in root.iter() if local(el.tag) == 'workbookPr'), None)
        pr_a = attrs(pr) if pr is not None else {}
        calc_el = next((el for el in root.iter() if local(el.tag) == 'calcPr'), None)
        interesting = ('workbookProtection' in top or pr_a.get('date1904') in TRUE or 'codeName' in pr_a
                       or (calc_el is not None and calc_el.get('calcMode') == 'manual')
                       or 'AlternateContent' in top or custom)
        if not interesting:
            continue
        reply = reply_of(f)
        if reply is None:
            # Refused as a whole (too large, damaged): nothing of its workbook part to compare.
            print(f'refused by the import: {name}')
            continue
        calc = reply.get('calc') or {}
        settings = calc.get('settings') or {}
        lost = losses(reply)
        if 'workbookProtection' in top:
            seen['protection'] += 1
            a = attrs(top['workbookProtection'])
            want = expected_protect(a)
            if calc.get('protect') != want:
                fail(name, f'protect {calc.get("protect")} but the file has {want}')
            told = any(a.get(k) in TRUE for k in ('lockStructure', 'lockWindows', 'lockRevision')) or any(
                a.get(k) for k in ('workbookPassword', 'workbookHashValue', 'revisionsPassword'))
            if told != ('workbook protection' in lost):
                fail(name, f'workbook protection told {not told}, the file says {told}')
        if pr_a.get('date1904') in TRUE:
            seen['1904'] += 1
            if 'workbookPr@date1904' in settings or any('date1904' in w for w in lost):
                fail(name, 'the 1904 flag became a setting or a loss')
        if 'codeName' in pr_a:
            seen['code name'] += 1
            code = pr_a['codeName']
            if code and SAFE.match(code):
                if settings.get('workbookPr@codeName') != code:
                    fail(name, f'code name {settings.get("workbookPr@codeName")!r}, the file has {code!r}')
            elif code and 'macro code name' not in lost:
                fail(name, f'code name {code!r} neither kept nor told')
        if calc_el is not None and calc_el.get('calcMode') == 'manual':
            seen['manual'] += 1
            if calc.get('mode') != 'manual' or not lost.get('manual calculation', {}).get('kept'):
                fail(name, 'manual calculation not kept and told as kept')
        if 'AlternateContent' in top:
            seen['alternate'] += 1
            clean = all(alternate_is_clean(el) for el in root if local(el.tag) == 'AlternateContent')
            other = lost.get('other workbook content', {}).get('detail', '')
            if clean == ('AlternateContent' in other):
                fail(name, f'AlternateContent clean={clean} but the losses say {other!r}')
        if custom:
            seen['custom'] += 1
            kept, refused = expected_custom(custom)
            got_refused = lost.get('custom document properties (dates and other kinds)', {}).get('count', 0)
            if (calc.get('custom') or []) != kept or got_refused != refused:
                fail(name, f'custom {calc.get("custom")} refused {got_refused}; ElementTree gives {kept} refused {refused}')
        # The sheets and their visibility, by name.
        for s in (el for el in root.iter() if local(el.tag) == 'sheet'):
            mine = next((x for x in reply['sheets'] if x['name'] == s.get('name')), None)
            if mine is None:
                continue
            state = s.get('state', 'visible')
            if bool(mine.get('hidden')) != (state in ('hidden', 'veryHidden')) or bool(
                    mine.get('very_hidden')) != (state == 'veryHidden'):
                fail(name, f'sheet {s.get("name")} state {state} read as {mine.get("hidden")}/{mine.get("very_hidden")}')
    print('corpus:', ', '.join(f'{v} with {k}' for k, v in seen.items()))
    return seen


# ---- Workbooks written with openpyxl

def openpyxl_books(folder):
    from openpyxl import Workbook
    from openpyxl.workbook.defined_name import DefinedName
    from openpyxl.workbook.protection import WorkbookProtection
    from openpyxl.workbook.properties import CalcProperties

    paths = []
    wb = Workbook()
    ws = wb.active
    ws.title = 'Data'
    ws['A1'] = 1
    ws['A2'] = '=A1+1'
    wb.create_sheet('Hidden')['A1'] = 2
    wb['Hidden'].sheet_state = 'hidden'
    wb.create_sheet('Secret')['A1'] = 3
    wb['Secret'].sheet_state = 'veryHidden'
    wb.create_sheet('Last')['A1'] = 4
    wb.calculation = CalcProperties(calcMode='manual', iterate=True, iterateCount=50, iterateDelta=0.01,
                                    fullPrecision=False)
    wb.security = WorkbookProtection(workbookPassword='secret', lockStructure=True)
    wb.defined_names.append(DefinedName('Prices', attr_text='Data!$A$1:$A$2'))
    wb.defined_names.append(DefinedName('Rate', attr_text='0.25'))
    wb.defined_names.append(DefinedName('Local', localSheetId=3, attr_text='Last!$A$1'))
    wb.defined_names.append(DefinedName('Twice', localSheetId=0, attr_text='Data!$A$1*2'))
    wb.active = 3
    wb.properties.title = 'Budget & plan'
    wb.properties.creator = 'Ana'
    paths.append(os.path.join(folder, 'settings.xlsx'))
    wb.save(paths[-1])

    wb = Workbook()
    wb.active['A1'] = 5
    wb.calculation = CalcProperties(calcMode='auto', iterate=False, fullPrecision=True)
    paths.append(os.path.join(folder, 'defaults.xlsx'))
    wb.save(paths[-1])
    return paths


def openpyxl_reading(path):
    from openpyxl import load_workbook
    wb = load_workbook(path)
    c = wb.calculation
    want_calc = {}
    if (c.calcMode and c.calcMode != 'auto') or c.iterate or c.fullPrecision is False:
        want_calc = {'mode': c.calcMode, 'iterate': c.iterate, 'iterate_count': c.iterateCount,
                     'iterate_delta': c.iterateDelta, 'full_precision': c.fullPrecision}
    names = {}
    for dn in wb.defined_names.definedName:
        sheet = wb.sheetnames[dn.localSheetId] if dn.localSheetId is not None else None
        names[(dn.name, sheet)] = dn.attr_text
    sec = wb.security
    protect = None
    if sec is not None:
        protect = {k: str(getattr(sec, k) if k != 'workbookPassword' else sec.workbookPassword)
                   for k in ('lockStructure', 'workbookPassword') if getattr(sec, k, None)}
        protect = {k: ('1' if v == 'True' else v) for k, v in protect.items()} or None
    return {
        'sheets': [(ws.title, ws.sheet_state) for ws in wb.worksheets],
        'calc': want_calc,
        'active': wb.index(wb.active) or None,
        'names': names,
        'protect': protect,
        'title': wb.properties.title,
        'author': wb.properties.creator,
    }


def reply_reading(reply):
    calc = reply.get('calc') or {}
    names = {}
    for n in reply.get('names', []):
        names[(n['name'], n.get('sheet'))] = 'range'
    for n in calc.get('xnames', []):
        names[(n['name'], n.get('sheet'))] = n['text']
    state = lambda s: 'veryHidden' if s.get('very_hidden') else 'hidden' if s.get('hidden') else 'visible'
    return {
        'sheets': [(s['name'], state(s)) for s in reply['sheets']],
        'calc': {k: calc.get(k) for k in ('mode', 'iterate', 'iterate_count', 'iterate_delta', 'full_precision')}
        if calc.get('mode') or calc.get('iterate') or calc.get('full_precision') is False else {},
        'active': calc.get('active'),
        'names': names,
        'protect': calc.get('protect'),
        'title': reply.get('title'),
        'author': reply.get('author'),
    }


def compare(where, want, got, dropped=None):
    for key in want:
        w, g = want[key], got[key]
        if key == 'names':
            # Range names cross as ranges, the others as their formula text.
            w = {k: v for k, v in w.items()}
            missing = [k for k in w if k not in g]
            if missing:
                fail(where, f'names {missing} did not reach the reply ({sorted(g)})')
            continue
        if key == 'protect' and w and g:
            # openpyxl reads a legacy password hash back as it stands.
            if any(g.get(k) != v for k, v in w.items()):
                fail(where, f'protect {g} but openpyxl reads {w}')
            continue
        if w != g:
            if dropped is not None and key in dropped:
                continue
            fail(where, f'{key}: reply {g!r}, openpyxl {w!r}')


def libreoffice_copy(path, folder):
    out = os.path.join(folder, 'lo')
    os.makedirs(out, exist_ok=True)
    profile = 'file://' + os.path.join(folder, 'profile')
    subprocess.run(['soffice', '--headless', f'-env:UserInstallation={profile}', '--convert-to', 'xlsx',
                    '--outdir', out, path], capture_output=True, timeout=180)
    copy = os.path.join(out, os.path.basename(path))
    return copy if os.path.exists(copy) else None


def check_openpyxl():
    with tempfile.TemporaryDirectory() as folder:
        for path in openpyxl_books(folder):
            name = os.path.basename(path)
            reply = reply_of(path)
            if reply is None:
                fail(name, 'the import failed')
                continue
            want = openpyxl_reading(path)
            got = reply_reading(reply)
            compare(name, want, got)
            print(f'openpyxl {name}: sheets {got["sheets"]}, calc {got["calc"]}, active {got["active"]}, '
                  f'names {sorted(got["names"])}, protect {got["protect"]}')
            if not USE_LO:
                continue
            copy = libreoffice_copy(path, folder)
            if copy is None:
                fail(name, 'LibreOffice wrote no copy')
                continue
            again = reply_of(copy)
            if again is None:
                fail(name + ' (LibreOffice)', 'the import failed')
                continue
            lo_got = reply_reading(again)
            lo_want = openpyxl_reading(copy)
            # What LibreOffice itself does not write back, by openpyxl's own reading of its copy.
            dropped = [k for k in want if want[k] != lo_want[k]]
            compare(name + ' (LibreOffice)', lo_want, lo_got)
            print(f'  LibreOffice copy: calc {lo_got["calc"]}, active {lo_got["active"]}, '
                  f'protect {lo_got["protect"]}; changed by LibreOffice: '
                  + (', '.join(f'{k} {want[k]!r} -> {lo_want[k]!r}' for k in dropped) or 'nothing'))


if not os.access(DUMP, os.X_OK):
    sys.exit(f'no {DUMP}: build the target xlsx_dump first')
check_corpus()
check_openpyxl()
print(f'{len(failures)} differences')
sys.exit(1 if failures else 0)
