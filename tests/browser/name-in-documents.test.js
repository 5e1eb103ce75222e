'use strict';
// The names switch mounting itself on the start page's account page when a
// host bridge is there, and staying away without one.
const test = require('node:test');
const assert = require('node:assert/strict');
const { openPage } = require('./harness.js');

// A stand-in host bridge: the names commands answer from a little state,
// every other command is not available; window.__calls records the names
// commands sent.
function standInHost() {
  const state = { on: true, name: 'Ada Lovelace' };
  window.__calls = [];
  window.webkit = { messageHandlers: { host: { postMessage(text) {
    const { cmd, args } = JSON.parse(text);
    if (cmd.startsWith('name_in_documents')) window.__calls.push(cmd);
    if (cmd === 'name_in_documents_get') return Promise.resolve('j' + JSON.stringify(state.on));
    if (cmd === 'name_in_documents_preview') return Promise.resolve('j' + JSON.stringify(state.name));
    if (cmd === 'name_in_documents_set') { state.on = args.on; return Promise.resolve('jnull'); }
    return Promise.resolve('e' + cmd + ' is not available in this build');
  } } } };
  window.__hostState = state;
}

test('with a host the account page holds the switch and its line', async () => {
  const { page, close } = await openPage({ init: standInHost });
  try {
    await page.waitForSelector('[data-name-in-documents][data-mounted="1"] label.name-in-documents', { state: 'attached' });
    const note = '[data-name-in-documents] .backstage-note';
    await page.click('.ribbon-tab[data-tab=file]');
    await page.click('.backstage-item[data-page=account]');
    await page.waitForFunction((sel) => /Ada Lovelace/.test(document.querySelector(sel).textContent), note);
    assert.equal(await page.textContent('label.name-in-documents'), ' Put my name in documents I save');
    assert.equal(await page.isChecked('label.name-in-documents input'), true);
    assert.ok(await page.isVisible('label.name-in-documents input'));

    // A name changed while the page was hidden shows on the next visit.
    await page.click('.backstage-item[data-page=open]');
    await page.evaluate(() => { window.__hostState.name = 'Grace Hopper'; });
    await page.click('.backstage-item[data-page=account]');
    await page.waitForFunction((sel) => /Grace Hopper/.test(document.querySelector(sel).textContent), note);

    await page.click('label.name-in-documents input');
    await page.waitForFunction((sel) => /record no name/.test(document.querySelector(sel).textContent), note);
    assert.equal(await page.evaluate(() => window.__hostState.on), false);
    assert.equal(await page.evaluate(() => document.querySelectorAll('label.name-in-documents').length), 1);
  } finally {
    await close();
  }
});

test('without a host nothing is mounted', async () => {
  const { page, close } = await openPage();
  try {
    await page.waitForFunction(() => document.readyState === 'complete');
    await new Promise((r) => setTimeout(r, 300));
    assert.equal(await page.evaluate(() => document.querySelector('[data-name-in-documents]').children.length), 0);
    assert.equal(await page.evaluate(() => document.querySelector('[data-name-in-documents]').hasAttribute('data-mounted')), false);
  } finally {
    await close();
  }
});
