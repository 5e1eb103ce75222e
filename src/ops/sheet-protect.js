'use strict';
// Sheet protection: which actions a protected sheet refuses, which cells are
// locked, and whether a typed password matches the hash a file stored. The
// password is never kept, only the hash: the legacy 16-bit one, or the salted
// and iterated one of the Excel package (SHA-1, SHA-256, SHA-384, SHA-512).
//
// SHA-384 and SHA-512 are computed here: a file's 100,000 rounds through the
// platform's asynchronous digest would take seconds. SHA-1 and SHA-256 go
// through crypto.subtle. Rounds run in slices that give the event loop a
// turn, so the page stays live while a check runs.
// Reads the global crypto (its subtle digest) when a check needs it.
(function (root) {
  // Whether each action is locked when its flag is missing.
  const LOCKED_BY_DEFAULT = Object.freeze({
    objects: false,
    scenarios: false,
    formatCells: true,
    formatColumns: true,
    formatRows: true,
    insertColumns: true,
    insertRows: true,
    insertHyperlinks: true,
    deleteColumns: true,
    deleteRows: true,
    selectLockedCells: false,
    sort: true,
    autoFilter: true,
    pivotTables: true,
    selectUnlockedCells: false,
  });

  const MAX_SPIN = 10000000; // the most rounds the package schema allows
  const SLICE_MS = 12; // rounds run this long before the event loop gets a turn
  const UNKNOWN = 'unknown';

  function isMap(p) { return !!p && typeof p === 'object' && !Array.isArray(p); }

  function allows(protect, action) {
    if (!isMap(protect)) return true;
    const flag = protect[action];
    if (flag === '1') return false;
    if (flag === '0') return true;
    return !LOCKED_BY_DEFAULT[action];
  }

  function filled(v) { return typeof v === 'string' && v !== ''; }

  function hasPassword(protect) {
    return isMap(protect) && (filled(protect.password) || filled(protect.hashValue));
  }

  function locked(protect, style) {
    return isMap(protect) && !(style && typeof style === 'object' && style.unlocked);
  }

  // ---- The legacy hash ----

  function legacyHash(text) {
    let hash = 0, n = 0;
    for (const ch of String(text)) {
      const v = ch.codePointAt(0) & 0x7fff;
      const k = (n + 1) % 15;
      hash ^= ((v << k) & 0x7fff) | (v >> (15 - k));
      n++;
    }
    hash ^= n;
    hash ^= 0xce4b;
    return (hash & 0xffff).toString(16).toUpperCase().padStart(4, '0');
  }

  // ---- SHA-384 and SHA-512, 64-bit words as pairs of 32-bit halves ----

  let K = null; // 80 round constants, high and low halves interleaved
  const INIT = {}; // initial hash values by output length

  function primes(n) {
    const out = [];
    for (let p = 2; out.length < n; p++) {
      let prime = true;
      for (const q of out) { if (q * q > p) break; if (p % q === 0) { prime = false; break; } }
      if (prime) out.push(p);
    }
    return out;
  }

  // The integer k-th root of a BigInt, by Newton's method from above.
  function iroot(x, k) {
    const kb = BigInt(k), k1 = BigInt(k - 1);
    let y = 1n << BigInt(Math.ceil(x.toString(2).length / k) + 1);
    for (;;) {
      const next = (k1 * y + x / y ** k1) / kb;
      if (next >= y) return y;
      y = next;
    }
  }

  // The first 64 bits of the fractional part of p's k-th root, as two halves.
  function fraction64(p, k) {
    const v = iroot(BigInt(p) << BigInt(64 * k), k) & 0xffffffffffffffffn;
    return [Number(v >> 32n) | 0, Number(v & 0xffffffffn) | 0];
  }

  function constants() {
    if (K) return;
    const ps = primes(80);
    K = new Int32Array(160);
    for (let i = 0; i < 80; i++) { const [h, l] = fraction64(ps[i], 3); K[2 * i] = h; K[2 * i + 1] = l; }
    const words = (from) => {
      const out = new Int32Array(16);
      for (let i = 0; i < 8; i++) { const [h, l] = fraction64(ps[from + i], 2); out[2 * i] = h; out[2 * i + 1] = l; }
      return out;
    };
    INIT[64] = words(0); // SHA-512: the square roots of the first eight primes
    INIT[48] = words(8); // SHA-384: of the ninth to sixteenth
  }

  const W = new Int32Array(160);

  // One 128-byte block of `bytes` from `at` through the compression function.
  function compress(H, block, at) {
    for (let i = 0; i < 32; i++) {
      const j = at + i * 4;
      W[i] = (block[j] << 24) | (block[j + 1] << 16) | (block[j + 2] << 8) | block[j + 3];
    }
    compressWords(H);
  }

  // The compression function over the block already in W[0..31].
  function compressWords(H) {
    for (let i = 32; i < 160; i += 2) {
      // sigma0 of W[t-15]: rotr 1 ^ rotr 8 ^ shr 7
      let h = W[i - 30], l = W[i - 29];
      const s0h = ((h >>> 1) | (l << 31)) ^ ((h >>> 8) | (l << 24)) ^ (h >>> 7);
      const s0l = ((l >>> 1) | (h << 31)) ^ ((l >>> 8) | (h << 24)) ^ ((l >>> 7) | (h << 25));
      // sigma1 of W[t-2]: rotr 19 ^ rotr 61 ^ shr 6
      h = W[i - 4]; l = W[i - 3];
      const s1h = ((h >>> 19) | (l << 13)) ^ ((l >>> 29) | (h << 3)) ^ (h >>> 6);
      const s1l = ((l >>> 19) | (h << 13)) ^ ((h >>> 29) | (l << 3)) ^ ((l >>> 6) | (h << 26));
      let lo = (s0l >>> 0) + (s1l >>> 0) + (W[i - 13] >>> 0) + (W[i - 31] >>> 0);
      const hi = s0h + s1h + W[i - 14] + W[i - 32] + ((lo / 0x100000000) | 0);
      W[i] = hi | 0;
      W[i + 1] = lo | 0;
    }
    let ah = H[0], al = H[1], bh = H[2], bl = H[3], ch = H[4], cl = H[5], dh = H[6], dl = H[7];
    let eh = H[8], el = H[9], fh = H[10], fl = H[11], gh = H[12], gl = H[13], hh = H[14], hl = H[15];
    for (let i = 0; i < 160; i += 2) {
      // Sigma1(e): rotr 14 ^ rotr 18 ^ rotr 41
      const S1h = ((eh >>> 14) | (el << 18)) ^ ((eh >>> 18) | (el << 14)) ^ ((el >>> 9) | (eh << 23));
      const S1l = ((el >>> 14) | (eh << 18)) ^ ((el >>> 18) | (eh << 14)) ^ ((eh >>> 9) | (el << 23));
      const chh = (eh & fh) ^ (~eh & gh), chl = (el & fl) ^ (~el & gl);
      let lo = (hl >>> 0) + (S1l >>> 0) + (chl >>> 0) + (K[i + 1] >>> 0) + (W[i + 1] >>> 0);
      const t1h = (hh + S1h + chh + K[i] + W[i] + ((lo / 0x100000000) | 0)) | 0;
      const t1l = lo | 0;
      // Sigma0(a): rotr 28 ^ rotr 34 ^ rotr 39
      const S0h = ((ah >>> 28) | (al << 4)) ^ ((al >>> 2) | (ah << 30)) ^ ((al >>> 7) | (ah << 25));
      const S0l = ((al >>> 28) | (ah << 4)) ^ ((ah >>> 2) | (al << 30)) ^ ((ah >>> 7) | (al << 25));
      const mjh = (ah & bh) ^ (ah & ch) ^ (bh & ch), mjl = (al & bl) ^ (al & cl) ^ (bl & cl);
      lo = (S0l >>> 0) + (mjl >>> 0);
      const t2h = (S0h + mjh + ((lo / 0x100000000) | 0)) | 0;
      const t2l = lo | 0;
      hh = gh; hl = gl; gh = fh; gl = fl; fh = eh; fl = el;
      lo = (dl >>> 0) + (t1l >>> 0);
      eh = (dh + t1h + ((lo / 0x100000000) | 0)) | 0; el = lo | 0;
      dh = ch; dl = cl; ch = bh; cl = bl; bh = ah; bl = al;
      lo = (t1l >>> 0) + (t2l >>> 0);
      ah = (t1h + t2h + ((lo / 0x100000000) | 0)) | 0; al = lo | 0;
    }
    const add = (k, h, l) => {
      const lo = (H[k + 1] >>> 0) + (l >>> 0);
      H[k] = (H[k] + h + ((lo / 0x100000000) | 0)) | 0;
      H[k + 1] = lo | 0;
    };
    add(0, ah, al); add(2, bh, bl); add(4, ch, cl); add(6, dh, dl);
    add(8, eh, el); add(10, fh, fl); add(12, gh, gl); add(14, hh, hl);
  }

  // SHA-512, or SHA-384 with outLen 48, of a byte string (Uint8Array or list
  // of bytes); answers a Uint8Array of outLen bytes.
  function sha512(bytes, outLen) {
    constants();
    const size = outLen === 48 ? 48 : 64;
    const data = bytes instanceof Uint8Array ? bytes : Uint8Array.from(bytes || []);
    const n = data.length;
    const H = Int32Array.from(INIT[size]);
    let at = 0;
    for (; at + 128 <= n; at += 128) compress(H, data, at);
    // The tail, a one bit, zeros and the length in bits (128 bits, big-endian).
    const tail = new Uint8Array(n - at + 17 <= 128 ? 128 : 256);
    tail.set(data.subarray(at));
    tail[n - at] = 0x80;
    const bits = n * 8;
    const end = tail.length;
    tail[end - 1] = bits & 0xff;
    tail[end - 2] = (bits >>> 8) & 0xff;
    tail[end - 3] = (bits >>> 16) & 0xff;
    tail[end - 4] = (bits >>> 24) & 0xff;
    const high = Math.floor(bits / 0x100000000);
    tail[end - 5] = high & 0xff;
    tail[end - 6] = (high >>> 8) & 0xff;
    tail[end - 7] = (high >>> 16) & 0xff;
    tail[end - 8] = (high >>> 24) & 0xff;
    for (let j = 0; j < tail.length; j += 128) compress(H, tail, j);
    return wordsOut(H, size);
  }

  function wordsOut(H, size) {
    const out = new Uint8Array(size);
    for (let i = 0; i < size; i++) out[i] = (H[i >> 2] >>> (24 - 8 * (i & 3))) & 0xff;
    return out;
  }

  // ---- The salted, iterated hash ----

  const B64 = /^(?:[A-Za-z0-9+/]{4})*(?:[A-Za-z0-9+/]{2}==|[A-Za-z0-9+/]{3}=)?$/;

  function fromBase64(text) {
    if (typeof text !== 'string' || !B64.test(text)) return null;
    const bin = root.atob(text);
    const out = new Uint8Array(bin.length);
    for (let i = 0; i < bin.length; i++) out[i] = bin.charCodeAt(i);
    return out;
  }

  function toBase64(bytes) {
    let bin = '';
    for (let i = 0; i < bytes.length; i++) bin += String.fromCharCode(bytes[i]);
    return root.btoa(bin);
  }

  function utf16le(text) {
    const s = String(text);
    const out = new Uint8Array(s.length * 2);
    for (let i = 0; i < s.length; i++) { const u = s.charCodeAt(i); out[2 * i] = u & 0xff; out[2 * i + 1] = u >> 8; }
    return out;
  }

  function concat(a, b) {
    const out = new Uint8Array(a.length + b.length);
    out.set(a);
    out.set(b, a.length);
    return out;
  }

  // Gives the event loop a turn: a message port where there is one (no timer
  // clamping), else the next timer.
  function breathe() {
    return new Promise((resolve) => {
      if (typeof root.setImmediate === 'function') { root.setImmediate(resolve); return; }
      if (typeof root.MessageChannel === 'function') {
        const ch = new root.MessageChannel();
        ch.port1.onmessage = () => { ch.port1.close(); resolve(); };
        ch.port2.postMessage(0);
        return;
      }
      setTimeout(resolve, 0);
    });
  }

  function now() { return root.performance && root.performance.now ? root.performance.now() : Date.now(); }

  // The rounds of SHA-384 or SHA-512 over a previous hash: each round hashes
  // the hash and its round index (little-endian), one block whose words are
  // the hash's own, so the loop moves words and allocates nothing.
  async function ownRounds(first, size, spins, signal) {
    constants();
    const words = size / 4; // the hash's 32-bit words at the head of the block
    const H = new Int32Array(16);
    for (let j = 0; j < words; j++) H[j] = (first[4 * j] << 24) | (first[4 * j + 1] << 16) | (first[4 * j + 2] << 8) | first[4 * j + 3];
    const init = INIT[size];
    let i = 0;
    while (i < spins) {
      const until = now() + SLICE_MS;
      do {
        // rounds between two readings of the clock
        const stop = Math.min(spins, i + 256);
        for (; i < stop; i++) {
          for (let j = 0; j < words; j++) W[j] = H[j];
          W[words] = ((i & 0xff) << 24) | ((i & 0xff00) << 8) | ((i >>> 8) & 0xff00) | (i >>> 24);
          W[words + 1] = 0x80000000 | 0;
          for (let j = words + 2; j < 31; j++) W[j] = 0;
          W[31] = (size + 4) * 8;
          H.set(init);
          compressWords(H);
        }
      } while (i < spins && now() < until);
      if (i < spins) {
        await breathe();
        if (signal && signal.aborted) return null;
      }
    }
    return wordsOut(H, size);
  }

  const ALGORITHMS = { 'SHA-1': 20, 'SHA-256': 32, 'SHA-384': 48, 'SHA-512': 64 };

  function platformDigest(opts) {
    if (opts && 'subtle' in opts) return opts.subtle || null;
    const c = root.crypto;
    return c && c.subtle && typeof c.subtle.digest === 'function' ? c.subtle : null;
  }

  // The salted hash: true, false, "unknown", or null when `signal` stopped it.
  async function salted(protect, text, opts) {
    const name = protect.algorithmName;
    const size = typeof name === 'string' && Object.prototype.hasOwnProperty.call(ALGORITHMS, name) ? ALGORITHMS[name] : 0;
    if (!size) return UNKNOWN;
    const salt = protect.saltValue == null ? new Uint8Array(0) : fromBase64(protect.saltValue);
    if (!salt) return UNKNOWN;
    let spins = 0;
    if (protect.spinCount != null) {
      // A count a file claims beyond the schema's would hold the page for hours.
      if (typeof protect.spinCount !== 'string' || !/^[0-9]{1,8}$/.test(protect.spinCount)) return UNKNOWN;
      spins = Number(protect.spinCount);
      if (spins > MAX_SPIN) return UNKNOWN;
    }
    const signal = opts && opts.signal;
    const input = concat(salt, utf16le(text));
    let hash;
    if (size >= 48) {
      hash = await ownRounds(sha512(input, size), size, spins, signal);
      if (!hash) return null;
    } else {
      const subtle = platformDigest(opts);
      if (!subtle) return UNKNOWN;
      const round = new Uint8Array(size + 4);
      hash = new Uint8Array(await subtle.digest(name, input));
      for (let i = 0; i < spins; i++) {
        if (signal && signal.aborted) return null;
        round.set(hash);
        round[size] = i & 0xff;
        round[size + 1] = (i >>> 8) & 0xff;
        round[size + 2] = (i >>> 16) & 0xff;
        round[size + 3] = (i >>> 24) & 0xff;
        hash = new Uint8Array(await subtle.digest(name, round));
      }
    }
    return toBase64(hash) === protect.hashValue;
  }

  // Whether `text` unprotects the sheet: true, false or "unknown" (a hash this
  // program cannot compute). `opts.signal`, an AbortSignal, stops a long
  // check, which then answers null; `opts.subtle` stands in for the platform
  // digest (null: there is none).
  async function check(protect, text, opts) {
    if (!hasPassword(protect)) return true;
    const typed = text == null ? '' : String(text);
    if (filled(protect.hashValue)) return salted(protect, typed, opts);
    const stored = protect.password.toUpperCase().padStart(4, '0');
    return legacyHash(typed) === stored;
  }

  const SheetProtect = {
    LOCKED_BY_DEFAULT: LOCKED_BY_DEFAULT,
    MAX_SPIN: MAX_SPIN,
    allows: allows,
    hasPassword: hasPassword,
    locked: locked,
    check: check,
    legacyHash: legacyHash,
    sha512: sha512,
  };

  root.SheetProtect = SheetProtect;
  if (typeof module === 'object' && module.exports) module.exports = SheetProtect;
})(typeof globalThis !== 'undefined' ? globalThis : this);
