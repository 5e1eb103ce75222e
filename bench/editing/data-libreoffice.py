#!/usr/bin/python3
# The peer of data.js: LibreOffice through UNO on the same kind of sheet
# (a header, then ROWS rows of numbers, texts with runs of digits and
# dates), loaded untimed. Times XSortable.sort by each column and its undo,
# findAll for a text in HITS cells and for none (one sheet, then two), and
# a standard filter keeping the "hi" and "qz" codes, and its removal. Prints
# one line of JSON.
# Needs libreoffice-calc-nogui and python3-uno.
#   python3 bench/editing/data-libreoffice.py ROWS HITS
import json
import os
import random
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

import uno
from com.sun.star.beans import PropertyValue
from com.sun.star.table import CellRangeAddress


def free_port():
    with socket.socket() as s:
        s.bind(('127.0.0.1', 0))
        return s.getsockname()[1]


def prop(name, value):
    p = PropertyValue()
    p.Name = name
    p.Value = value
    return p


def office(work):
    port = free_port()
    profile = uno.systemPathToFileUrl(os.path.join(work, 'profile'))
    proc = subprocess.Popen(['soffice', '--headless', '--invisible', '--norestore', '--nologo', '--nodefault',
                             '-env:UserInstallation=' + profile,
                             '--accept=socket,host=127.0.0.1,port=%d;urp;' % port],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
    local = uno.getComponentContext()
    resolver = local.ServiceManager.createInstanceWithContext('com.sun.star.bridge.UnoUrlResolver', local)
    for _ in range(240):
        try:
            ctx = resolver.resolve('uno:socket,host=127.0.0.1,port=%d;urp;StarOffice.ComponentContext' % port)
            return proc, ctx.ServiceManager.createInstanceWithContext('com.sun.star.frame.Desktop', ctx)
        except Exception:
            time.sleep(0.5)
    stop(proc)
    raise SystemExit('LibreOffice did not answer')


def stop(proc):
    # soffice starts the office as a child of its own: the whole group goes,
    # or a loaded office of a gigabyte stays behind each run
    try:
        os.killpg(proc.pid, signal.SIGKILL)
    except ProcessLookupError:
        pass
    proc.wait()


def rows_of(n, hits):
    rnd = random.Random(7)
    step = max(1, n // hits)
    out = [('Amount', 'Code', 'Day')]
    for r in range(1, n + 1):
        word = 'qz' if r % step == 0 and r // step <= hits else ('lo' if rnd.random() < 0.5 else 'hi')
        day = 36526 + rnd.randrange(9000)  # serial days from 2000-01-01
        out.append((round(rnd.random() * 1e6) / 100, word + str(rnd.randrange(1000)), float(day)))
    return out


def load(sheet, data):
    # setDataArray in slices keeps each UNO call small.
    for start in range(0, len(data), 50000):
        part = tuple(data[start:start + 50000])
        rng = sheet.getCellRangeByPosition(0, start, 2, start + len(part) - 1)
        rng.setDataArray(part)


def timed(fn):
    t = time.perf_counter()
    fn()
    return (time.perf_counter() - t) * 1000


def main():
    n = int(sys.argv[1]) if len(sys.argv) > 1 else 1000000
    hits = int(sys.argv[2]) if len(sys.argv) > 2 else 600
    work = tempfile.mkdtemp(prefix='qiro-bench-lo-')
    proc = None
    try:
        proc, desktop = office(work)
        doc = desktop.loadComponentFromURL('private:factory/scalc', '_blank', 0, (prop('Hidden', True),))
        sheet = doc.Sheets.getByIndex(0)
        data = rows_of(n, hits)
        load(sheet, data)
        undo = doc.getUndoManager()
        undo.clear()
        block = sheet.getCellRangeByPosition(0, 0, 2, n)
        out = {'sort': [], 'find': {}, 'filter': {}}
        for col in range(3):
            desc = block.createSortDescriptor()
            fields = uno.createUnoStruct('com.sun.star.table.TableSortField')
            fields.Field = col
            fields.IsAscending = True
            for p in desc:
                if p.Name == 'SortFields':
                    p.Value = uno.Any('[]com.sun.star.table.TableSortField', (fields,))
                elif p.Name == 'ContainsHeader':
                    p.Value = True
            ms = timed(lambda: uno.invoke(block, 'sort', (tuple(desc),)))
            a, b = sheet.getCellByPosition(col, 1), sheet.getCellByPosition(col, 2)
            ok = (a.getString().lower() <= b.getString().lower()) if col == 1 else a.getValue() <= b.getValue()
            back = timed(undo.undo)
            out['sort'].append({'col': col, 'ms': ms, 'undo': back, 'ok': ok})

        def find_all(target, text):
            d = target.createSearchDescriptor()
            d.SearchString = text
            d.SearchCaseSensitive = False
            found = []
            ms = timed(lambda: found.append(target.findAll(d)))
            count = found[0].getCount() if found[0] is not None else 0
            return ms, count

        out['find']['hits'], out['find']['hitCount'] = find_all(sheet, 'qz')
        out['find']['none'], _ = find_all(sheet, 'qqx')
        doc.Sheets.insertNewByName('Second', 1)
        second = doc.Sheets.getByName('Second')
        load(second, data)
        undo.clear()

        def both(text):
            total = [0.0, 0]
            for s in (sheet, second):
                ms, count = find_all(s, text)
                total[0] += ms
                total[1] += count
            return total

        out['find']['bookHits'], out['find']['bookHitCount'] = both('qz')
        out['find']['bookNone'], _ = both('qqx')

        # The filter keeps what is not "lo": the rows whose code does not begin with it.
        desc = block.createFilterDescriptor(True)
        field = uno.createUnoStruct('com.sun.star.sheet.TableFilterField2')
        field.Field = 1
        field.Operator = uno.getConstantByName('com.sun.star.sheet.FilterOperator2.DOES_NOT_BEGIN_WITH')
        field.IsNumeric = False
        field.StringValue = 'lo'
        desc.setFilterFields2((field,))
        desc.setPropertyValue('ContainsHeader', True)
        out['filter']['ms'] = timed(lambda: block.filter(desc))
        out['filter']['shownBlocks'] = block.queryVisibleCells().getCount()
        # Undoing an API filter brings LibreOffice 7.4 down (the bridge is
        # disposed mid-call), so its undo is measured as the empty filter
        # that shows every row again.
        out['filter']['undo'] = timed(lambda: block.filter(block.createFilterDescriptor(True)))
        print(json.dumps(out))
        doc.close(True)
    finally:
        if proc:
            stop(proc)
        shutil.rmtree(work, ignore_errors=True)


if __name__ == '__main__':
    main()
