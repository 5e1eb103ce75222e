'use strict';
// The start page in a real browser, without the host: it loads under the
// program's policy with no errors, and host calls fail with "no backend: ".
const test = require('node:test');
const assert = require('node:assert/strict');
const { openPage } = require('./harness.js');

test('the start page loads without errors and knows it has no host', async (t) => {
  const { page, errors, close } = await openPage();
  t.after(close);
  assert.equal(await page.evaluate(() => typeof SheetIO), 'object');
  assert.equal(await page.evaluate(() => SheetIO.hasBackend), false);
  assert.equal(await page.evaluate(() => SheetIO.invoke('now_iso').then(() => 'answered', (e) => String(e))),
    'no backend: now_iso');
  assert.deepEqual(errors, []);
  // The policy holds here as in the program: an inline script does not run.
  assert.equal(await page.evaluate(() => {
    const s = document.createElement('script');
    s.textContent = 'window.__inlineRan = true';
    document.body.append(s);
    return window.__inlineRan === true;
  }), false);
  await page.waitForFunction(() => true);
  assert.ok(errors.some((e) => /CSP violation: script-src/.test(e) || /Content Security Policy/.test(e)),
    'the blocked inline script is reported: ' + JSON.stringify(errors));
});

// The page learns from its address whether it starts for a conversion nobody
// sees: such a page styles and lays out the sheet and its tabs alone, asks the
// font system for no interface font and binds none of the chrome, and an
// ordinary start keeps the whole editor.
test('a page started for a hidden conversion lays out the sheet alone; an ordinary start the whole editor', async (t) => {
  const chrome = ['.ribbon', '.formulabar', '.status', '#backstage'];
  const cases = [
    ['/index.html', false], ['/index.html?convert', true], ['/index.html?x=1&convert', true],
    ['/index.html?converting', false], ['/index.html#convert', false],
  ];
  for (const [address, converting] of cases) {
    const { page, errors, close } = await openPage({ path: address });
    t.after(close);
    // Here no host gives a job, so a page marked for a conversion starts on
    // the blank workbook as an ordinary one does.
    await page.waitForFunction(() => !!(window.SHEET_APP && SHEET_APP.grid()));
    const seen = await page.evaluate((list) => ({
      flag: SheetStartCheck.CONVERTING,
      marked: document.documentElement.classList.contains('converting'),
      laidOut: list.filter((sel) => { const el = document.querySelector(sel); return el && el.getClientRects().length > 0; }),
      grid: document.getElementById('grid').getBoundingClientRect().width > 0,
      tabs: document.getElementById('tabs').getClientRects().length > 0,
      font: getComputedStyle(document.querySelector('.sheet-tabs, #tabs')).fontFamily,
      // putIcons draws the ribbon's icons; a conversion's page draws none.
      icons: document.querySelectorAll('.ribbon svg').length > 0,
    }), chrome);
    assert.equal(seen.flag, converting, address);
    assert.equal(seen.marked, converting, address);
    assert.deepEqual(seen.laidOut, converting ? [] : chrome.filter((sel) => sel !== '#backstage'), address);
    assert.ok(seen.grid && seen.tabs, address + ': the sheet and its tabs are laid out');
    assert.equal(/Segoe UI/.test(seen.font), !converting, address + ': ' + seen.font);
    assert.equal(seen.icons, !converting, address);
    assert.deepEqual(errors, [], address);
  }
});

test('the statistics module joins the function table in the page and puts numlib on the shared routines', async (t) => {
  const { page, errors, close } = await openPage();
  t.after(close);
  const got = await page.evaluate(() => {
    const F = SheetFunctions;
    const lib = F.helpers.numlib;
    return {
      lib: Object.keys(lib).sort(),
      gamma: lib.gamma(5),
      same: F.lookup('NORMDIST') === F.lookup('NORM.DIST'),
      half: F.lookup('NORM.S.DIST').run([SheetValues.num(0), SheetValues.bool(true)], { tick() {} }).n,
    };
  });
  assert.deepEqual(got, { lib: ['erf', 'erfc', 'gamma', 'lgamma'], gamma: 24, same: true, half: 0.5 });
  assert.deepEqual(errors, []);
});
