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
