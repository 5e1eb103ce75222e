'use strict';
// A stand-in for the phone host, run in the page before its scripts: it
// announces itself as window.QiroMobile and answers the page bridge the way
// the host would for the commands a phone page sends. Every call is kept in
// window.__phoneHost.calls as {cmd, args}.
//
//   const { phoneHost } = require('./phone-host.js');
//   await openPage({ scripts: [phoneHost({ hostBar: true })], context: PHONE });
//
// Options: phone (true), hostBar (false), clipboard (the host clipboard's
// text, or null), width (a fixed answer of QiroMobile.width(), 'throws' for
// one that throws; else the window's outer width, as the host's dp), answers ({command: answer} for
// more commands).
function standIn(o) {
  const host = { calls: [], clipboard: o.clipboard === undefined ? null : o.clipboard, refuse: {} };
  window.__phoneHost = host;
  const width = o.width === undefined ? () => window.outerWidth
    : o.width === 'throws' ? () => { throw new Error('no width'); } : () => o.width;
  window.QiroMobile = { phone: o.phone !== false, hostBar: !!o.hostBar, width };
  const answer = (v) => 'j' + JSON.stringify(v === undefined ? null : v);
  const handlers = {
    bar_state: () => null,
    clipboard_read: () => host.clipboard,
    clipboard_write: (args) => { host.clipboard = args && typeof args.text === 'string' ? args.text : null; return null; },
    convert_job: () => null,
    launch_document: () => null,
  };
  for (const [cmd, value] of Object.entries(o.answers || {})) handlers[cmd] = () => value;
  window.webkit = {
    messageHandlers: {
      host: {
        postMessage(text) {
          let call;
          try { call = JSON.parse(text); } catch (_) { return Promise.resolve('ethe host cannot read the call'); }
          host.calls.push({ cmd: call.cmd, args: call.args });
          if (host.refuse[call.cmd]) return Promise.resolve('e' + host.refuse[call.cmd]);
          const body = Object.prototype.hasOwnProperty.call(handlers, call.cmd) ? handlers[call.cmd] : null;
          if (!body) return Promise.resolve('ecommand ' + call.cmd + ' not found');
          return Promise.resolve(answer(body(call.args)));
        },
      },
    },
  };
}

function phoneHost(options = {}) {
  return [standIn, options];
}

// A phone: 390 x 844 CSS px with touch at three device pixels a px.
const PHONE = { hasTouch: true, isMobile: true, deviceScaleFactor: 3 };
const PHONE_VIEW = { width: 390, height: 844 };

// The page's errors less the one the sandboxed print frame gives when it
// refuses the stand-in's script, as it should.
const real = (errors) => errors.filter((e) => !/frame is sandboxed and the 'allow-scripts' permission is not set/.test(e));

// Two animation frames: what was scheduled for the next one has run.
const frames = (page) => page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));

module.exports = { phoneHost, PHONE, PHONE_VIEW, real, frames };
