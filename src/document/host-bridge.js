'use strict';
// The page's way to the host: named calls with JSON arguments and one answer,
// and long texts sent ahead of their call as request bodies.
//
// A host call goes as JSON text. The host's reply is one string read by its
// first character: "j" and the answer's JSON text; "e" and the failure
// sentence; "p" and "ID:COUNT" for an answer of more than 32 MB, which the
// page fetches in COUNT deflated pieces from the page's own origin and parses
// once joined (a reply that large would be copied several times at once).
// Reads no other module's global.
(function (root) {
  const isText = (v) => typeof v === 'string';

  // ---- The host bridge ----

  function bridge() {
    const w = root.webkit;
    return w && w.messageHandlers && w.messageHandlers.host ? w.messageHandlers.host : null;
  }

  const FETCH_FAILED = 'the answer could not be fetched from the host';

  // Timings of a large answer, read by the open benchmark.
  function measure(name, start, end) {
    const P = root.performance;
    if (P && typeof P.measure === 'function') {
      try { P.measure('qiro:' + name, { start: start, end: end }); } catch (_) { /* no user timing */ }
    }
  }
  const now = () => (root.performance ? root.performance.now() : Date.now());

  // One deflated piece inflated to its bytes.
  async function pieceBytes(res) {
    if (!res || !res.ok || !res.body) throw FETCH_FAILED;
    const inflated = res.body.pipeThrough(new root.DecompressionStream('deflate'));
    return new Uint8Array(await new root.Response(inflated).arrayBuffer());
  }

  // A few pieces are on their way at once (the host deflates them side by
  // side) and they are decoded in order by one streaming decoder, so besides
  // the decoded texts only those few pieces' bytes are held before the one
  // parse.
  const PIECES_AHEAD = 4;
  async function fetchPieces(id, count, asked, replied) {
    const got = [];
    const ask = (i) => {
      if (i >= count) return;
      got[i] = root.fetch('/.answer/' + id + '/' + i).then(pieceBytes);
      got[i].catch(() => {}); // a later piece's failure is reported by the loop below
    };
    for (let i = 0; i < PIECES_AHEAD; i++) ask(i);
    const decoder = new root.TextDecoder('utf-8');
    const texts = [];
    for (let i = 0; i < count; i++) {
      let bytes;
      try { bytes = await got[i]; } catch (_) { throw FETCH_FAILED; }
      got[i] = null;
      ask(i + PIECES_AHEAD);
      texts.push(decoder.decode(bytes, { stream: true }));
    }
    texts.push(decoder.decode());
    const fetched = now();
    let text = texts.join('');
    texts.length = 0;
    const value = JSON.parse(text);
    text = null;
    const parsed = now();
    measure('answer-host', asked, replied);
    measure('answer-transfer', replied, fetched);
    measure('answer-parse', fetched, parsed);
    return value;
  }

  // Replies this long are timed like the pieces.
  const TIMED_REPLY = 1 << 20;
  async function readReply(reply, asked) {
    if (typeof reply !== 'string' || reply.length === 0) throw 'the host sent an answer the page cannot read';
    const kind = reply[0];
    if (kind === 'j') {
      if (reply.length < TIMED_REPLY) return JSON.parse(reply.slice(1));
      const replied = now();
      const value = JSON.parse(reply.slice(1));
      measure('answer-host', asked, replied);
      measure('answer-parse', replied, now());
      return value;
    }
    if (kind === 'e') throw reply.slice(1);
    if (kind === 'p') {
      const [id, count] = reply.slice(1).split(':');
      return fetchPieces(id, Number(count), asked, now());
    }
    throw 'the host sent an answer the page cannot read';
  }

  // The text of one host call, as pieces to be joined. A value that carries
  // ready JSON text (the export's cells) goes in as that text: it stands in
  // as a marked string while the rest is written, then the text is put in
  // at the mark. The mark holds a fresh random word, which no text of the
  // call can hold. Ready text given as a list of UTF-8 byte blocks (each
  // whole UTF-8) goes in as those blocks, which are sent as they stand.
  const JSON_TEXT = Symbol.for('qiro.json-text');
  const isBytes = (v) => v instanceof Uint8Array;
  function textPieces(value) {
    const pieces = [];
    const mark = '\u0000json-' + Math.random().toString(36).slice(2) + '-' + Date.now().toString(36) + ':';
    const text = JSON.stringify(value, (key, v) => {
      if (v === null || typeof v !== 'object') return v;
      const raw = v[JSON_TEXT];
      if (typeof raw !== 'string' && !(Array.isArray(raw) && raw.every(isBytes))) return v;
      pieces.push(raw);
      return mark + (pieces.length - 1);
    });
    if (!pieces.length) return [text];
    const open = JSON.stringify(mark).slice(0, -1);
    const parts = text.split(open);
    if (parts.length !== pieces.length + 1) throw new Error('a call\'s text could not be put together');
    const out = [parts[0]];
    for (let j = 1; j < parts.length; j++) {
      const part = parts[j];
      const end = part.indexOf('"');
      const raw = pieces[+part.slice(0, end)];
      if (typeof raw === 'string') out.push(raw);
      else for (const b of raw) out.push(b);
      out.push(part.slice(end + 1));
    }
    return out;
  }
  function messageText(name, args) {
    const pieces = textPieces({ cmd: name, args: args || {} });
    let text = '';
    for (const p of pieces) text += isText(p) ? p : utf8.decode(p);
    return text;
  }
  const utf8 = typeof TextDecoder === 'function' ? new TextDecoder() : null;

  // Commands whose one large member may go ahead of the call, and its name:
  // the host takes the arguments' object holding it from the uploads the
  // call names, so the message stays small and the host reads the record
  // off its main loop's message.
  const AHEAD_MEMBER = { export_xlsx: 'book' };

  async function invoke(name, args) {
    const host = bridge();
    if (!host) throw 'no backend: ' + name;
    const member = AHEAD_MEMBER[name];
    let parts = null;
    if (member && args && args[member] !== undefined && SheetBridge.uploadsAvailable()) {
      const pieces = textPieces({ [member]: args[member] });
      if (textLength(pieces) >= UPLOAD_MIN) {
        const named = await upload(pieces, true);
        parts = named.parts;
        const rest = Object.assign({}, args);
        delete rest[member];
        rest.uploads = { [member]: named.tokens };
        args = rest;
      }
    }
    const asked = now();
    const reply = await host.postMessage(messageText(name, args));
    try {
      return await readReply(reply, asked);
    } catch (e) {
      // A part that never reached the host fails the call with the page's
      // sentence, as when the call waited for every part's answer.
      if (parts) await parts;
      throw e;
    }
  }

  // ---- Texts sent ahead of a call ----

  // A text this long or longer goes ahead of its call as the body of
  // requests to the page's own scheme, where the host reads it off its main
  // loop, instead of inside the call's message.
  const UPLOAD_MIN = 1 << 18;
  // Characters per request: each is turned into bytes in one task of the
  // page, so a part is small enough for that to be short.
  const UPLOAD_PART = 1 << 19;
  // Bytes per request for text sent as bytes, which need no turning.
  const UPLOAD_BYTES = 1 << 21;
  // Parts on their way at once.
  const UPLOADS_AHEAD = 3;
  const UPLOAD_FAILED = 'the text could not be sent to the host';

  // Only the host's own scheme takes uploads; a page served otherwise (a
  // stand-in host) passes its texts in the call.
  function uploadsAvailable() {
    const loc = root.location;
    return !!(bridge() && loc && loc.protocol === 'qiro:' && typeof root.fetch === 'function');
  }

  // Where the parts of a text end: never between the halves of a surrogate pair.
  function partEnds(text, size) {
    const ends = [];
    let at = 0;
    while (text.length - at > size) {
      let cut = at + size;
      const u = text.charCodeAt(cut - 1);
      if (u >= 0xd800 && u <= 0xdbff) cut -= 1;
      ends.push(cut);
      at = cut;
    }
    ends.push(text.length);
    return ends;
  }

  // The next turn of the event loop: a message comes after the input and
  // timers waiting, and unlike a timer it is never held back by nesting.
  function nextTurn() {
    if (typeof root.MessageChannel !== 'function') return new Promise((done) => setTimeout(done, 0));
    return new Promise((done) => {
      const ch = new root.MessageChannel();
      ch.port1.onmessage = () => { ch.port1.close(); done(); };
      ch.port2.postMessage(0);
    });
  }

  // A name the page gives a part itself, "p" and 128 random bits, so that
  // its call can name it before the host has answered; null without a
  // source of random bits, and the host's token names the part.
  function partName() {
    const c = root.crypto;
    if (!c || typeof c.getRandomValues !== 'function') return null;
    let name = 'p';
    for (const b of c.getRandomValues(new Uint8Array(16))) name += (b < 16 ? '0' : '') + b.toString(16);
    return name;
  }

  // Posts one part; answers the host's token, or the part's own name when
  // it has one (the host keeps or refuses the part under that name).
  async function uploadPart(body, where, name) {
    let res;
    try {
      const url = (where ? where + (name ? '/' : '') : '/.upload/') + (name || '');
      res = await root.fetch(url, { method: 'POST', body: body, headers: { 'Content-Type': 'text/plain;charset=UTF-8' } });
    } catch (_) {
      throw UPLOAD_FAILED;
    }
    const answer = await res.text().catch(() => '');
    if (!res.ok) throw answer || UPLOAD_FAILED;
    if (name ? answer !== name : !/^[0-9a-f]{32}$/.test(answer)) throw UPLOAD_FAILED;
    return answer;
  }

  // The parts of a text, given whole or as a list of pieces to be joined:
  // pieces are put together up to UPLOAD_PART characters and a longer one is
  // cut, so the whole text is never made as one string here. Byte blocks go
  // in parts of UPLOAD_BYTES, cut anywhere. Made as they
  // are asked for: cutting a piece makes it flat first, which for a piece of
  // a few MB is work for its own turn.
  function* textParts(text) {
    const pieces = Array.isArray(text) ? text : [text];
    let run = [], size = 0, bytes = false;
    const take = () => { const part = run.length === 1 ? run[0] : bytes ? joinBytes(run) : run.join(''); run = []; size = 0; bytes = false; return part; };
    for (const piece of pieces) {
      if (isBytes(piece)) {
        // Bytes are cut anywhere: the host joins the parts' bytes before reading them.
        for (let from = 0; from < piece.length;) {
          const n = Math.min(piece.length - from, UPLOAD_BYTES - size);
          run.push(piece.subarray(from, from + n));
          size += n;
          bytes = true;
          from += n;
          if (size >= UPLOAD_BYTES) yield take();
        }
        continue;
      }
      if (!isText(piece) || piece === '') continue;
      // A short text among bytes goes with them.
      if (size + piece.length <= (bytes ? UPLOAD_BYTES : UPLOAD_PART)) { run.push(piece); size += piece.length; continue; }
      if (run.length) yield take();
      if (piece.length <= UPLOAD_PART) { run.push(piece); size = piece.length; continue; }
      let from = 0;
      for (const end of partEnds(piece, UPLOAD_PART)) {
        const cut = piece.slice(from, end);
        from = end;
        if (end === piece.length) { run.push(cut); size = cut.length; } else yield cut;
      }
    }
    if (run.length) yield take();
  }
  const textLength = (text) => (Array.isArray(text) ? text.reduce((n, p) => n + (isText(p) || isBytes(p) ? p.length : 0), 0) : isText(text) ? text.length : 0);
  // Texts and byte blocks as one block of bytes.
  function joinBytes(run) {
    const blocks = run.map((p) => (isBytes(p) ? p : new TextEncoder().encode(p)));
    const out = new Uint8Array(blocks.reduce((n, b) => n + b.length, 0));
    let at = 0;
    for (const b of blocks) { out.set(b, at); at += b.length; }
    return out;
  }

  // Sends `text` (whole, or as pieces) ahead in parts, each made into bytes
  // in its own turn; answers the tokens that name the parts, in order, for
  // the call. A block of bytes sent early is its own part, already on its
  // way: it takes no turn and is not waited for until the end. With
  // `named`, each part goes under a name of the page's, and the names are
  // answered as { tokens, parts } without waiting for the host's answers
  // (`parts` settles with them): the host waits for a part still on its
  // way and fails the call with a refused part's sentence.
  async function upload(text, named) {
    const pieces = Array.isArray(text) ? text : [text];
    const sent = [], own = [], all = [];
    const post = (body) => {
      const name = named ? partName() : null;
      const p = uploadPart(body, null, name);
      p.catch(() => {}); // a failure is reported by the wait below, or by the host
      sent.push(name || p);
      all.push(p);
      return p;
    };
    const sendRun = async (run) => {
      const parts = textParts(run);
      for (let i = 0; ; i++) {
        // One part a turn, and no more than a few on their way; none waits
        // behind the last, so the call follows it at once.
        const next = parts.next();
        if (next.done) return;
        if (i > 0) await nextTurn();
        if (own.length >= UPLOADS_AHEAD) await own[own.length - UPLOADS_AHEAD];
        own.push(post(next.value));
      }
    };
    let run = [];
    for (const piece of pieces) {
      const early = isBytes(piece) ? sentEarly.get(piece) : undefined;
      if (!early) { run.push(piece); continue; }
      sentEarly.delete(piece);
      if (run.length) await sendRun(run);
      run = [];
      sent.push(named && early.name ? early.name : early.sent);
      all.push(early.sent);
    }
    if (run.length) await sendRun(run);
    if (!sent.length) post('');
    if (!named) return Promise.all(sent);
    const parts = Promise.all(all);
    parts.catch(() => {}); // waited for only when the call fails
    // A part without a name of the page's is waited for, as before.
    return { tokens: await Promise.all(sent), parts: parts };
  }

  // Blocks of a call's ready bytes posted while the rest of the call is
  // still being made (the export's cells, block by block as they are
  // built), so that the host takes them meanwhile; the call's upload then
  // names each by its token in its place. Only a block given to the call
  // is ever named: call sendEarly only for a text that will go ahead.
  const sentEarly = new WeakMap();
  function sendEarly(block) {
    if (!isBytes(block) || sentEarly.has(block) || !SheetBridge.uploadsAvailable()) return;
    // Marked as a piece of a cell list: the host reads its cells as it keeps it.
    const name = partName();
    const p = uploadPart(block, '/.upload/cells', name);
    p.catch(() => {}); // a failure is reported when the call's upload waits for it, or by the host
    sentEarly.set(block, { name: name, sent: p });
  }

  // The texts of a call that go ahead of it: `texts` maps names to texts
  // (whole, or as pieces). Null when every one goes in the call (outside
  // the host, or all short), else a promise of the tokens of those at least
  // UPLOAD_MIN long by name, which the call names as its `uploads`.
  function sendAhead(texts) {
    // Through the published member, so that a stand-in host can take uploads too.
    if (!SheetBridge.uploadsAvailable()) return null;
    const names = Object.keys(texts).filter((k) => textLength(texts[k]) >= UPLOAD_MIN);
    if (!names.length) return null;
    return (async () => {
      const uploads = {};
      for (const k of names) uploads[k] = await upload(texts[k]);
      return uploads;
    })();
  }


  const SheetBridge = {
    invoke: invoke,
    messageText: messageText,
    uploadsAvailable: uploadsAvailable,
    upload: upload,
    sendAhead: sendAhead,
    sendEarly: sendEarly,
    nextTurn: nextTurn,
    UPLOAD_MIN: UPLOAD_MIN,
    UPLOAD_PART: UPLOAD_PART,
    UPLOAD_BYTES: UPLOAD_BYTES,
    // Whether the page runs inside the host, so that host commands can be called.
    get hasBackend() { return bridge() !== null; },
  };

  root.SheetBridge = SheetBridge;
  if (typeof module === 'object' && module.exports) module.exports = SheetBridge;
})(typeof globalThis !== 'undefined' ? globalThis : this);
