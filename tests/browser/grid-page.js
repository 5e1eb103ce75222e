'use strict';
// Opens the grid test page (tests/browser/pages/) through the shared harness:
// the harness serves src/, and the test page is answered beside it under the
// same content security policy.
const fs = require('node:fs');
const path = require('node:path');
const { openPage, CSP } = require('./harness.js');
const { decodePng } = require('./png.js');

const PAGES = path.join(__dirname, 'pages');
const TYPES = { '.html': 'text/html; charset=utf-8', '.js': 'text/javascript; charset=utf-8', '.css': 'text/css; charset=utf-8' };

async function openGridPage(viewport) {
  const opened = await openPage({ path: '/blank-for-grid', viewport: viewport || { width: 1280, height: 800 } });
  const { page, origin } = opened;
  await page.route(origin + '/pages/**', (route) => {
    const name = path.basename(new URL(route.request().url()).pathname);
    const file = path.join(PAGES, name);
    if (!fs.existsSync(file)) return route.fulfill({ status: 404, body: '' });
    return route.fulfill({
      status: 200,
      headers: { 'Content-Type': TYPES[path.extname(file)] || 'application/octet-stream', 'Content-Security-Policy': CSP },
      body: fs.readFileSync(file),
    });
  });
  opened.errors.length = 0;
  await page.goto(origin + '/pages/grid.html', { waitUntil: 'load' });
  await page.waitForFunction(() => window.gridPage && window.gridPage.grid);
  return opened;
}

// The share of pixels whose channels differ by more than `slack`.
function pixelDiff(a, b, slack) {
  if (a.width !== b.width || a.height !== b.height) return 1;
  let bad = 0;
  for (let i = 0; i < a.data.length; i += 4) {
    for (let k = 0; k < 3; k++) {
      if (Math.abs(a.data[i + k] - b.data[i + k]) > slack) { bad++; break; }
    }
  }
  return bad / (a.width * a.height);
}

module.exports = { openGridPage, decodePng, pixelDiff };
