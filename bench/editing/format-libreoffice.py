#!/usr/bin/python3
# The peer of format.js: LibreOffice through UNO on a sheet of SIDE x SIDE
# numbers, loaded untimed. Times each look set on the same range as the page
# sets it (bold, a fill colour, the percent format, every border line, bold
# on SIDE whole columns, a fill on SIDE whole rows), and the undo manager's
# undo of each. Prints one line of JSON.
# Needs libreoffice-calc-nogui and python3-uno.
#   python3 bench/editing/format-libreoffice.py SIDE
import importlib.util
import json
import os
import shutil
import sys
import tempfile

import uno
from com.sun.star.table import BorderLine2

here = os.path.dirname(os.path.abspath(__file__))
spec = importlib.util.spec_from_file_location('data_peer', os.path.join(here, 'data-libreoffice.py'))
data_peer = importlib.util.module_from_spec(spec)
spec.loader.exec_module(data_peer)

BOLD = 150.0  # com.sun.star.awt.FontWeight.BOLD
LAST_COL = 16383
LAST_ROW = 1048575


timed = data_peer.timed


def main():
    side = int(sys.argv[1]) if len(sys.argv) > 1 else 500
    work = tempfile.mkdtemp(prefix='qiro-bench-lo-')
    proc = None
    try:
        proc, desktop = data_peer.office(work)
        doc = desktop.loadComponentFromURL('private:factory/scalc', '_blank', 0, (data_peer.prop('Hidden', True),))
        sheet = doc.Sheets.getByIndex(0)
        rows = tuple(tuple(float((r * side + c) % 997) / 10 for c in range(side)) for r in range(side))
        sheet.getCellRangeByPosition(0, 0, side - 1, side - 1).setDataArray(rows)
        undo = doc.getUndoManager()
        undo.clear()
        block = sheet.getCellRangeByPosition(0, 0, side - 1, side - 1)
        percent = doc.getNumberFormats().getStandardFormat(uno.getConstantByName('com.sun.star.util.NumberFormat.PERCENT'),
                                                          uno.createUnoStruct('com.sun.star.lang.Locale'))
        line = BorderLine2()
        line.OuterLineWidth = 26
        line.LineWidth = 26
        lines = block.TableBorder2
        for name in ('TopLine', 'BottomLine', 'LeftLine', 'RightLine', 'HorizontalLine', 'VerticalLine'):
            setattr(lines, name, line)
            setattr(lines, 'Is' + name + 'Valid', True)
        cols = sheet.getCellRangeByPosition(0, 0, side - 1, LAST_ROW)
        wide = sheet.getCellRangeByPosition(0, 0, LAST_COL, side - 1)
        steps = {
            'bold': lambda: block.setPropertyValue('CharWeight', BOLD),
            'fill': lambda: block.setPropertyValue('CellBackColor', 0xffee88),
            'percent': lambda: block.setPropertyValue('NumberFormat', percent),
            'borders': lambda: block.setPropertyValue('TableBorder2', lines),
            'colsBold': lambda: cols.setPropertyValue('CharWeight', BOLD),
            'rowsFill': lambda: wide.setPropertyValue('CellBackColor', 0x88eeff),
        }
        # what the last cell of the block shows, so the undo is seen to undo
        props = {'bold': 'CharWeight', 'fill': 'CellBackColor', 'percent': 'NumberFormat', 'borders': 'BottomBorder',
                 'colsBold': 'CharWeight', 'rowsFill': 'CellBackColor'}
        corner = sheet.getCellByPosition(side - 1, side - 1)

        def shown(name):
            v = corner.getPropertyValue(props[name])
            return v.OuterLineWidth if name == 'borders' else v

        out = {'steps': {}}
        for name, fn in steps.items():
            ms = timed(fn)
            look = shown(name)
            back = timed(undo.undo)
            out['steps'][name] = {'ms': ms, 'undo': back, 'look': look, 'back': shown(name)}
        print(json.dumps(out))
        doc.close(True)
    finally:
        if proc:
            data_peer.stop(proc)
        shutil.rmtree(work, ignore_errors=True)


if __name__ == '__main__':
    main()
