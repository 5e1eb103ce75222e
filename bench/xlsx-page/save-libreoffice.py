#!/usr/bin/python3
# The peer of road.js: LibreOffice through UNO opening an xlsx file and
# storing it again as xlsx, each timed alone, a second store too (the
# quicker of the two is the save figure), then storing it in its own format
# (ODS), the peer of our own format's save. Prints one line of JSON with the
# seconds and LibreOffice's peak resident MB.
# Needs libreoffice-calc-nogui and python3-uno.
#   /usr/bin/python3 bench/xlsx-page/save-libreoffice.py IN.xlsx OUT.xlsx
import json
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import time

import uno
from com.sun.star.beans import PropertyValue


def free_port():
    with socket.socket() as s:
        s.bind(('127.0.0.1', 0))
        return s.getsockname()[1]


def prop(name, value):
    p = PropertyValue()
    p.Name = name
    p.Value = value
    return p


def peak_mb(pid):
    # soffice is a script on some systems: the office is its child.
    best = 0
    for e in os.listdir('/proc'):
        if not e.isdigit():
            continue
        try:
            with open('/proc/%s/stat' % e) as f:
                stat = f.read()
            ppid = int(stat[stat.rindex(')') + 2:].split()[1])
            if int(e) != pid and ppid != pid:
                continue
            with open('/proc/%s/status' % e) as f:
                for line in f:
                    if line.startswith('VmHWM:'):
                        best = max(best, int(line.split()[1]) // 1024)
        except (OSError, ValueError):
            pass
    return best


def main():
    src, out = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    work = tempfile.mkdtemp(prefix='qiro-lo-save-')
    port = free_port()
    profile = uno.systemPathToFileUrl(os.path.join(work, 'profile'))
    proc = subprocess.Popen(['soffice', '--headless', '--invisible', '--norestore', '--nologo', '--nodefault',
                             '-env:UserInstallation=' + profile,
                             '--accept=socket,host=127.0.0.1,port=%d;urp;' % port],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        local = uno.getComponentContext()
        resolver = local.ServiceManager.createInstanceWithContext('com.sun.star.bridge.UnoUrlResolver', local)
        desktop = None
        for _ in range(240):
            try:
                ctx = resolver.resolve('uno:socket,host=127.0.0.1,port=%d;urp;StarOffice.ComponentContext' % port)
                desktop = ctx.ServiceManager.createInstanceWithContext('com.sun.star.frame.Desktop', ctx)
                break
            except Exception:
                time.sleep(0.5)
        if desktop is None:
            raise SystemExit('LibreOffice did not answer')
        t0 = time.monotonic()
        doc = desktop.loadComponentFromURL(uno.systemPathToFileUrl(src), '_blank', 0, (prop('Hidden', True),))
        opened = time.monotonic() - t0
        saves = []
        for i in range(2):
            target = out if i == 0 else out + '.again.xlsx'
            t0 = time.monotonic()
            doc.storeToURL(uno.systemPathToFileUrl(target), (prop('FilterName', 'Calc MS Excel 2007 XML'),))
            saves.append(time.monotonic() - t0)
        t0 = time.monotonic()
        doc.storeToURL(uno.systemPathToFileUrl(out + '.ods'), (prop('FilterName', 'calc8'),))
        own = time.monotonic() - t0
        doc.close(True)
        print(json.dumps({'open': opened, 'save': min(saves), 'saves': saves, 'ods': own, 'peak_mb': peak_mb(proc.pid)}))
    finally:
        try:
            desktop.terminate()
        except Exception:
            pass
        try:
            proc.wait(timeout=20)
        except subprocess.TimeoutExpired:
            proc.kill()
        shutil.rmtree(work, ignore_errors=True)
        for extra in (out + '.again.xlsx', out + '.ods'):
            if os.path.exists(extra):
                os.remove(extra)


main()
