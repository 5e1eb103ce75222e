'use strict';
// Placing the window on its monitor: on a screen lower than the window, the
// window shrinks to the screen's height, keeps its width and is centred.
const test = require('node:test');
const assert = require('node:assert/strict');
const { spawn, execFileSync } = require('node:child_process');
const { start } = require('./harness.js');

// A screen of its own, so its size is the test's.
function startScreen(size) {
  return new Promise((resolve, reject) => {
    const x = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', size + 'x24', '-nolisten', 'tcp'],
      { stdio: ['ignore', 'ignore', 'ignore', 'pipe'] });
    let text = '';
    x.stdio[3].on('data', (d) => {
      text += d;
      if (text.includes('\n')) resolve({ display: ':' + text.trim(), stop: () => x.kill('SIGKILL') });
    });
    x.on('error', reject);
    x.on('exit', () => reject(new Error('Xvfb ended')));
  });
}

test('a window taller than its monitor is shrunk to it and centred', async (t) => {
  const screen = await startScreen('1600x700');
  t.after(() => screen.stop());
  const app = await start({ env: { DISPLAY: screen.display } });
  t.after(() => app.stop());
  const size = await app.evalInPage('return [innerWidth, innerHeight]');
  assert.deepEqual(size, [1360, 700]);
  const id = execFileSync('xdotool', ['search', '--pid', String(app.programPid)], { env: { ...process.env, DISPLAY: screen.display } })
    .toString().trim().split('\n').find((w) => /IsViewable/.test(
      execFileSync('xwininfo', ['-id', w], { env: { ...process.env, DISPLAY: screen.display } }).toString()));
  const info = execFileSync('xwininfo', ['-id', id], { env: { ...process.env, DISPLAY: screen.display } }).toString();
  assert.equal(Number(/Absolute upper-left X:\s+(-?\d+)/.exec(info)[1]), 120);  // (1600 - 1360) / 2
  assert.equal(Number(/Absolute upper-left Y:\s+(-?\d+)/.exec(info)[1]), 0);
});

test('a window that fits is neither resized nor moved', async (t) => {
  const app = await start();
  t.after(() => app.stop());
  assert.deepEqual(await app.evalInPage('return [innerWidth, innerHeight, screenX, screenY]'), [1360, 860, 0, 0]);
});
