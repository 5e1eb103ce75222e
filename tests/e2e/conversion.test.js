'use strict';
// Conversion mode at start: a refused job writes its result file and ends with
// status 1 before any window exists.
const test = require('node:test');
const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { PROGRAM } = require('./harness.js');

function run(job, extraArgs = []) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'qirosheet-job-'));
  try {
    const jobFile = path.join(dir, 'job.json');
    const result = path.join(dir, 'result.json');
    if (job !== null) fs.writeFileSync(jobFile, typeof job === 'string' ? job : JSON.stringify(job));
    // No display at all: a refused job must not need one.
    const env = { ...process.env, DISPLAY: '', WAYLAND_DISPLAY: '' };
    const r = spawnSync(PROGRAM, [...extraArgs, '--result', result, '--convert', jobFile], { env, timeout: 20000 });
    const out = fs.existsSync(result) ? JSON.parse(fs.readFileSync(result, 'utf8')) : null;
    return { status: r.status, result: out, stderr: String(r.stderr) };
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

test('refused jobs end with status 1 and a result file', () => {
  const cases = [
    [null, 'job', /^cannot read the job .*: No such file or directory$/],
    ['{"input":', 'job', / is not valid: the job file is not JSON$/],
    [{ version: 1, input: '/in/a.docx', output: '/tmp/x.pdf', from: 'docx', to: 'pdf' }, 'job', /^QiroSheet does not convert docx to pdf$/],
    [{ version: 1, input: '/in/a.csv', output: os.tmpdir(), from: 'csv', to: 'xlsx' }, 'exists', / exists$/],
  ];
  for (const [job, code, error] of cases) {
    const r = run(job);
    assert.equal(r.status, 1, JSON.stringify(job) + r.stderr);
    assert.equal(r.result.ok, false);
    assert.equal(r.result.code, code);
    assert.match(r.result.error, error);
  }
});

test('a job that passes needs a display to run, and says so', () => {
  const r = run({ version: 1, input: '/in/a.csv', output: '/nonexistent/out.xlsx', from: 'csv', to: 'xlsx', hidden_window: true });
  assert.equal(r.status, 101);
  assert.equal(r.result, null);
  assert.match(r.stderr.trim().split('\n').pop(), /^error while running QiroSheet: cannot open the display/);
});
