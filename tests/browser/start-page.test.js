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
