'use strict';
// The File page's desktop services on the start page with a stand-in host:
// "Open containing folder" following the workbook's path and showing the
// host's refusal, and the About page's facts and update check.
const test = require('node:test');
const assert = require('node:assert/strict');
const { openPage } = require('./harness.js');

// Answers the commands named in initArg.answers ({value} or {error}); every
// other command is not available. window.__calls records what was sent.
function standInHost(arg) {
  window.__calls = [];
  window.__answers = arg.answers;
  window.webkit = { messageHandlers: { host: { postMessage(text) {
    const { cmd, args } = JSON.parse(text);
    window.__calls.push([cmd, args]);
    const a = window.__answers[cmd];
    if (!a) return Promise.resolve('e' + cmd + ' is not available in this build');
    return Promise.resolve(a.error ? 'e' + a.error : 'j' + JSON.stringify(a.value));
  } } } };
}

const REFUSAL = 'QiroSheet did not open or choose that file in this window, so it will not show it.';
const RECORD = {
  app: 'QiroSheet', version: '0.8.0', suiteVersion: '0.8.0', release: '', build: '77', commit: 'abcdef0123',
  commitDate: '', modified: true, gitState: 'from git', built: '', target: 'x86_64-linux-gnu', profile: 'relwithdebinfo',
  webkitgtk: '<b>2.44.2</b>',
};

test('Open containing folder follows the path, and a refusal is the status note', async () => {
  const { page, close, errors } = await openPage({ init: standInHost, initArg: { answers: { reveal_in_folder: { error: REFUSAL } } } });
  try {
    await page.click('.ribbon-tab[data-tab=file]');
    const state = () => page.evaluate(() => {
      const b = document.querySelector('.backstage-nav .reveal-item');
      return { first: document.querySelector('.backstage-nav').firstElementChild === b, disabled: b.disabled,
        why: document.getElementById('reveal-why').offsetHeight > 0, active: b.classList.contains('active') };
    });
    assert.deepEqual(await state(), { first: true, disabled: true, why: true, active: false });
    // The File page closing and opening reads the state again.
    await page.evaluate(() => { SHEET_APP.doc.path = '/home/user/Q1 plan.xlsx'; });
    await page.click('#backstage-back');
    await page.click('.ribbon-tab[data-tab=file]');
    await page.waitForFunction(() => !document.querySelector('.reveal-item').disabled);
    assert.deepEqual(await state(), { first: true, disabled: false, why: false, active: false });
    const page0 = await page.evaluate(() => document.querySelector('.backstage-page.active').dataset.page);
    await page.click('.reveal-item');
    await page.waitForFunction((t) => document.getElementById('s-note').textContent === t, REFUSAL);
    assert.deepEqual(await page.evaluate(() => window.__calls.filter((c) => c[0] === 'reveal_in_folder')),
      [['reveal_in_folder', { path: '/home/user/Q1 plan.xlsx' }]]);
    // It shows no page of its own.
    assert.equal(await page.evaluate(() => document.querySelector('.backstage-page.active').dataset.page), page0);
    // A new workbook has no file.
    await page.evaluate(() => QiroSheet.newWorkbook());
    await page.waitForFunction(() => document.querySelector('.reveal-item').disabled);
    assert.deepEqual(errors, []);
  } finally {
    await close();
  }
});

test('About without a host, with a host, and its update check', async () => {
  {
    const { page, close } = await openPage();
    try {
      await page.click('.ribbon-tab[data-tab=file]');
      await page.click('.backstage-item[data-page=about]');
      assert.equal(await page.textContent('#about-body'), 'Build details are available in the desktop app.');
    } finally {
      await close();
    }
  }
  for (const managed of [false, true]) {
    const answers = { about_info: { value: RECORD }, package_managed: { value: managed } };
    const { page, close, errors } = await openPage({ init: standInHost, initArg: { answers } });
    try {
      await page.click('.ribbon-tab[data-tab=file]');
      await page.click('.backstage-item[data-page=about]');
      await page.waitForSelector('#about-body .about-update');
      await page.click('#about-body .about-build summary');
      const rows = await page.evaluate(() => Array.from(document.querySelectorAll('#about-body dt'))
        .map((dt) => [dt.textContent, dt.nextElementSibling.textContent]));
      assert.deepEqual(rows, [['Suite', 'QiroOffice 0.8.0'], ['Release', 'Development build'], ['Build', '77'],
        ['Commit', 'abcdef0123 (with uncommitted changes)'], ['Platform', 'x86_64-linux-gnu, relwithdebinfo build'],
        ['WebKitGTK', '<b>2.44.2</b>'], ['Engine', rows[6][1]]]);
      assert.match(rows[6][1], /^AppleWebKit \d/);
      assert.equal(await page.evaluate(() => document.querySelectorAll('#about-body b').length), 0);
      // The facts' two columns, and the page's look.
      const look = await page.evaluate(() => {
        const dl = getComputedStyle(document.querySelector('#about-body .about-facts'));
        return { display: dl.display, gap: dl.rowGap + ' ' + dl.columnGap };
      });
      assert.deepEqual(look, { display: 'grid', gap: '6px 18px' });
      await page.click('#about-body .about-update');
      const said = managed ? "Updates for this copy come from your system's package manager" : 'This build cannot update itself';
      await page.waitForFunction((t) => document.querySelector('.about-update-status').textContent === t, said);
      // Visiting again asks again and shows one copy.
      await page.click('.backstage-item[data-page=info]');
      await page.click('.backstage-item[data-page=about]');
      await page.waitForSelector('#about-body .about-update');
      const asked = await page.evaluate(() => window.__calls.map((c) => c[0]));
      assert.deepEqual(asked.filter((c) => c === 'about_info').length, 2);
      assert.deepEqual(asked.filter((c) => c === 'package_managed').length, 1);
      assert.equal(await page.evaluate(() => document.querySelectorAll('#about-body .about-app').length), 1);
      assert.equal(await page.evaluate(() => document.getElementById('update-bar').hidden), true);
      assert.deepEqual(errors, []);
    } finally {
      await close();
    }
  }
});
