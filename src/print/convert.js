'use strict';
// The conversion runner: in a run started by the console converter, opens
// the job's input and writes its output through the same code File > Open,
// Save as, Export and Save as PDF use, then hands the outcome to the host,
// which writes the result file and ends. Nothing is shown to anyone.
// Pure: the surface it drives comes in as an argument.
// Reads no other module's global.
(function (root) {
  // A failure of one step, with the result code the converter reports.
  function stepFailure(code, message) {
    const e = new Error(message);
    e.code = code;
    return e;
  }

  function sentence(e) {
    let text = e && typeof e.message === 'string' && e.message ? e.message : e != null && String(e) ? String(e) : 'unknown error';
    if (text.startsWith('Error: ')) text = text.slice(7);
    return text;
  }

  function kindOf(id) { return id === 'xlsx' ? 'xlsx' : id === 'csv' ? 'csv' : 'wbkq'; }

  function chooseSheets(sheets, which) {
    const list = Array.isArray(sheets) ? sheets : [];
    if (!list.length) throw new Error('the workbook has no sheets');
    if (which == null || which === '') return [list[0]];
    const want = String(which).trim();
    if (want.toLowerCase() === 'all') return list.slice();
    const low = want.toLowerCase();
    const named = list.find((s) => String(s.name).toLowerCase() === low);
    if (named) return [named];
    if (/^[0-9]+$/.test(want)) {
      const n = Number(want);
      if (n >= 1 && n <= list.length) return [list[n - 1]];
    }
    throw new Error('there is no sheet "' + want + '"; the workbook has ' + list.map((s) => '"' + s.name + '"').join(', '));
  }

  async function writeTables(job, api, notes) {
    const opts = job.options || {};
    const chosen = chooseSheets(api.sheets(), opts.sheet);
    const all = typeof opts.sheet === 'string' && opts.sheet.trim().toLowerCase() === 'all';
    if (chosen.length === 1 && !all) {
      await api.invoke('write_text', { path: job.output, text: api.csvOf(chosen[0].id) });
      return { ok: true, pages: 1, notes, outputs: [job.output] };
    }
    const outputs = [];
    for (const sheet of chosen) {
      let path = await api.invoke('convert_sheet_file', { sheet: sheet.name });
      for (let n = 2; outputs.includes(path); n++) {
        path = await api.invoke('convert_sheet_file', { sheet: sheet.name + ' (' + n + ')' });
      }
      await api.invoke('write_text', { path, text: api.csvOf(sheet.id) });
      outputs.push(path);
    }
    return { ok: true, pages: outputs.length, notes, outputs };
  }

  async function writePdf(job, api, notes) {
    const opts = job.options || {};
    await api.systemPaperReady();
    const layout = api.printLayout({ fills: opts.backgrounds !== false, paper: opts.paper == null ? null : opts.paper });
    if (layout && layout.refused) throw new Error(layout.refused);
    if (!layout || !layout.pages) throw new Error('the workbook has nothing to print');
    await api.invoke('export_pdf', { runs: layout.runs, path: job.output });
    const pages = await api.invoke('convert_finish_pdf', {});
    return { ok: true, pages, notes };
  }

  async function work(job, api, notes) {
    try {
      for (const n of (await api.open(job.input, kindOf(job.from))) || []) notes.push(n);
    } catch (e) {
      throw stepFailure('unreadable', 'QiroSheet could not open ' + job.input + ': ' + sentence(e));
    }
    const sheets = api.sheets();
    try {
      switch (job.to) {
        case 'xlsx':
          for (const n of (await api.writeXlsx(job.output)) || []) notes.push(n);
          return { ok: true, pages: sheets.length, notes };
        case 'wbkq':
          for (const n of (await api.writeWbkq(job.output)) || []) notes.push(n);
          return { ok: true, pages: sheets.length, notes };
        case 'csv':
          return await writeTables(job, api, notes);
        case 'pdf':
          return await writePdf(job, api, notes);
        default:
          throw stepFailure('unsupported', 'QiroSheet does not write ' + job.to);
      }
    } catch (e) {
      if (e && e.code) throw e;
      throw stepFailure('export', 'QiroSheet could not write ' + job.output + ': ' + sentence(e));
    }
  }

  async function run(job, api) {
    const notes = [];
    let outcome;
    try {
      outcome = await work(job, api, notes);
    } catch (e) {
      outcome = { ok: false, error: sentence(e), code: (e && typeof e.code === 'string' && e.code) || 'failed', notes };
    }
    return api.invoke('convert_done', { outcome });
  }

  const SheetConvert = { run, chooseSheets, sentence };
  root.SheetConvert = SheetConvert;
  if (typeof module === 'object' && module.exports) module.exports = SheetConvert;
})(typeof globalThis !== 'undefined' ? globalThis : this);
