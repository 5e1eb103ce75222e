#!/usr/bin/python3
# The peer of lines.js: the same workbook built in LibreOffice through UNO
# (untimed), then one row inserted at the top, undone, one row deleted at the
# top, undone, and the same with column A, each timed. Prints one JSON line of milliseconds.
# Needs libreoffice-calc-nogui and python3-uno.
import importlib.util
import json
import os
import subprocess
import sys
import tempfile
import time

import uno

ROWS = int(sys.argv[1]) if len(sys.argv) > 1 else 1000000
FORMULAS = int(sys.argv[2]) if len(sys.argv) > 2 else 100000
READERS = int(sys.argv[3]) if len(sys.argv) > 3 else 10000


here = os.path.dirname(os.path.abspath(__file__))
spec = importlib.util.spec_from_file_location('data_peer', os.path.join(here, 'data-libreoffice.py'))
data_peer = importlib.util.module_from_spec(spec)
spec.loader.exec_module(data_peer)
prop, office = data_peer.prop, data_peer.office


def main():
    work = tempfile.mkdtemp(prefix='lines-office-')
    proc, desktop = office(work)
    try:
        doc = desktop.loadComponentFromURL('private:factory/scalc', '_blank', 0, (prop('Hidden', True),))
        sheets = doc.getSheets()
        sheets.insertNewByName('Readers', 1)
        data, readers = sheets.getByIndex(0), sheets.getByIndex(1)
        name = data.getName()
        step = 100000
        for lo in range(0, ROWS, step):
            hi = min(ROWS, lo + step)
            data.getCellRangeByPosition(0, lo, 0, hi - 1).setDataArray(tuple((float(r + 1),) for r in range(lo, hi)))
        data.getCellRangeByPosition(1, 0, 1, FORMULAS - 1).setFormulaArray(
            tuple(('=A%d*2' % (r + 1),) for r in range(FORMULAS)))
        readers.getCellRangeByPosition(0, 0, 0, READERS - 1).setFormulaArray(
            tuple(("=$'%s'.A%d+1" % (name, r + 1),) for r in range(READERS)))
        doc.calculateAll()
        rows = data.getRows()
        undo = doc.getUndoManager()
        out = {}

        def timed(key, fn):
            t = time.perf_counter()
            fn()
            out[key] = (time.perf_counter() - t) * 1000

        timed('insert', lambda: rows.insertByIndex(0, 1))
        out['insertCheck'] = readers.getCellByPosition(0, 0).getFormula()
        timed('insertUndo', undo.undo)
        timed('delete', lambda: rows.removeByIndex(0, 1))
        out['deleteCheck'] = readers.getCellByPosition(0, 1).getFormula()
        timed('deleteUndo', undo.undo)
        cols = data.getColumns()
        timed('colInsert', lambda: cols.insertByIndex(0, 1))
        out['colInsertCheck'] = [readers.getCellByPosition(0, 0).getFormula(), data.getCellByPosition(2, 0).getFormula()]
        timed('colInsertUndo', undo.undo)
        timed('colDelete', lambda: cols.removeByIndex(0, 1))
        out['colDeleteCheck'] = [readers.getCellByPosition(0, 0).getFormula(), data.getCellByPosition(0, 0).getFormula()]
        timed('colDeleteUndo', undo.undo)
        out['colUndoneCheck'] = [readers.getCellByPosition(0, 0).getFormula(), data.getCellByPosition(1, 0).getFormula()]
        out['version'] = subprocess.run(['soffice', '--version'], capture_output=True, text=True).stdout.strip()
        doc.close(True)
        print(json.dumps(out))
    finally:
        try:
            desktop.terminate()
        except Exception:
            pass
        # the office is a child of soffice's own: its whole group goes
        data_peer.stop(proc)


if __name__ == '__main__':
    main()
