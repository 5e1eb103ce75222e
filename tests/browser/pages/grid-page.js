'use strict';
// Mounts one grid over a fresh cell store; tests remount it with their own
// cells and options through window.mountGrid.
(function (root) {
  const host = root.document.getElementById('host');
  const page = {
    grid: null,
    cells: null,
    keep: null,
    mountGrid(opts) {
      opts = opts || {};
      if (page.grid) page.grid.destroy();
      page.cells = new root.SheetCells.Cells();
      page.keep = opts.keep || null;
      for (const [c, r, src] of opts.cells || []) page.cells.set(c, r, src);
      for (const [c, r, style] of opts.styles || []) page.cells.setStyle(c, r, style);
      page.grid = new root.SheetGrid.Grid(host, page.cells, {
        sheetId: 's1',
        keepOf: () => page.keep,
      });
      if (opts.merges) page.grid.setMerges(opts.merges);
      if (opts.layout) page.grid.setLayout(opts.layout);
      page.grid.host.focus();
      return page.grid;
    },
  };
  root.gridPage = page;
  page.mountGrid();
})(window);
