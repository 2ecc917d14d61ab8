// The page around the magazine: loads the WebAssembly build, starts a run
// on the first click, tap or key, draws the pictures the front end hands
// over and keeps them fitted to the page, passes keys, the mouse and touch
// on, feeds the sound worklet, mirrors the page's text for screen readers,
// tells screen readers what changed, follows the item being read in the
// address (and opens the item a changed address names), and says how the
// run ended.
'use strict';

(function () {
  const canvas = document.getElementById('screen');
  const ctx2d = canvas.getContext('2d', { alpha: false, willReadFrequently: true });
  const stage = document.getElementById('stage');
  const overlay = document.getElementById('overlay');
  const startText = document.getElementById('start-text');
  const noMusicLink = document.getElementById('no-music');
  const notice = document.getElementById('notice');
  const ended = document.getElementById('ended');
  const endedText = document.getElementById('ended-text');
  const lastWords = document.getElementById('last-words');
  const againButton = document.getElementById('again');
  const keybar = document.getElementById('keybar');
  const zoomButton = document.getElementById('zoom');
  const pageText = document.getElementById('page-text');
  const textRegion = document.getElementById('text-region');
  const said = document.getElementById('said');
  const tools = document.getElementById('tools');
  const showTextButton = document.getElementById('show-text');
  const copyButton = document.getElementById('copy-page');
  const debug = document.getElementById('debug');
  const params = new URLSearchParams(location.search);
  const touchScreen = !!(window.matchMedia && window.matchMedia('(pointer: coarse)').matches);

  // What the page knows about itself; the tests and the benchmark read it.
  const state = window.velmar = {
    phase: 'loading',   // loading, ready, running, ended, failed
    noMusic: params.has('nosnd'),
    draws: 0,
    readyAt: 0,         // performance.now() when the module was ready to start
    firstFrameAt: 0,    // performance.now() of the first picture of a run
    firstLitAt: 0,      // ...and of its first picture that is not all black
    exitCode: null,
    sound: null,        // the worklet's counts, as last reported
    soundState: 'none', // none, waiting (for a gesture), starting, running, failed
    audioBlocks: 0,
    soundSkipped: 0,    // samples made before the sound ran (not queued)
    sleeps: 0,          // waits that gave the browser its event loop back
    busyMs: 0,          // time the machine ran between its waits (performance.now)
    audioSamples: 0,    // samples handed over for the sound, at the context's rate
    runs: 0,
    item: '',           // the item the reader shows, as the address names it
    fit: null,          // { w, h, whole, dotW, dotH } in device pixels
    zoom: false,
  };

  let velmar = null;     // the WebAssembly module
  let image = null;      // ImageData of the canvas's size
  let wake = null;       // ends the current wait early
  let audio = null;      // { context, node, ring }
  let keyBuffer = 0;     // where a key's code is written for velmar_key
  let pendingStart = null;  // a start asked for while the module was loading
  let linkItem = '';     // the item the address asked for at load
  let pushedItem = false;   // the address's item entry is ours to go back from
  let ignoreHash = false;   // the next hashchange is our own history.back()

  function say(text) {
    notice.textContent = text;
    notice.hidden = !text;
  }

  function fail(text) {
    state.phase = 'failed';
    startText.textContent = text;
    noMusicLink.hidden = true;
    overlay.style.cursor = 'default';
  }

  // ---- picture ----

  function fitIn(outW, outH) {
    const rect = velmar._malloc(7 * 4);
    velmar._velmar_fit(outW, outH, canvas.width, canvas.height, rect);
    const v = Array.from(velmar.HEAP32.subarray(rect >> 2, (rect >> 2) + 7));
    velmar._free(rect);
    return { x: v[0], y: v[1], w: v[2], h: v[3], whole: v[4] !== 0, dotW: v[5], dotH: v[6] };
  }

  // The picture at its largest in the stage, or in the reading zoom at
  // least 9 CSS pixels a cell, always on whole device pixels.
  function layout() {
    if (!velmar) return;
    const dpr = window.devicePixelRatio || 1;
    // The stage's own fractional size: clientWidth and clientHeight round,
    // and a picture a fraction larger than the stage would be cut.
    const area = stage.getBoundingClientRect();
    const outW = Math.max(1, Math.floor(area.width * dpr));
    const outH = Math.max(1, Math.floor(area.height * dpr));
    let fit = fitIn(outW, outH);
    const cellCss = fit.w / dpr / 80;
    zoomButton.hidden = cellCss >= 9;
    if (zoomButton.hidden && state.zoom) setZoom(false, false);
    if (state.zoom) {
      const wide = Math.ceil(720 * dpr);
      fit = fitIn(wide, Math.ceil(wide * 0.75) + 2 * dpr);
      fit.x = Math.max(0, Math.floor((outW - fit.w) / 2));
      fit.y = Math.max(0, Math.floor((outH - fit.h) / 2));
    }
    state.fit = fit;
    canvas.style.width = (fit.w / dpr) + 'px';
    canvas.style.height = (fit.h / dpr) + 'px';
    canvas.style.left = (fit.x / dpr) + 'px';
    canvas.style.top = (fit.y / dpr) + 'px';
    showDebug();
  }

  function setZoom(on, relayout = true) {
    state.zoom = on;
    stage.classList.toggle('zoomed', on);
    zoomButton.setAttribute('aria-pressed', on ? 'true' : 'false');
    zoomButton.textContent = on ? 'Whole' : 'Zoom';
    if (relayout) layout();
    stage.scrollLeft = 0;
    stage.scrollTop = 0;
  }

  function lit(pixels) {
    for (let i = 0; i < pixels.length; i += 4) {
      if (pixels[i] | pixels[i + 1] | pixels[i + 2]) return true;
    }
    return false;
  }

  function show(pixels, width, height) {
    if (canvas.width !== width || canvas.height !== height || !image) {
      canvas.width = width;
      canvas.height = height;
      image = ctx2d.createImageData(width, height);
      layout();
    }
    image.data.set(pixels);
    ctx2d.putImageData(image, 0, 0);
    state.draws++;
    if (!state.firstFrameAt) state.firstFrameAt = performance.now();
    if (!state.firstLitAt && lit(pixels)) state.firstLitAt = performance.now();
  }

  // The page's text, whenever its characters change (never for a blink):
  // there to read and copy, not announced.
  function showText(text) {
    pageText.textContent = text;
  }

  // What changed, in words (announce.cpp), for screen readers.
  function announce(words) {
    said.textContent = words;
  }

  // ---- the address follows the item ----

  function showItem(name) {
    if (name === state.item) return;
    state.item = name;
    if (name) {
      if (location.hash === '#' + name) {
        history.replaceState({ velmarItem: name }, '');
      } else {
        history.pushState({ velmarItem: name }, '', '#' + name);
        pushedItem = true;
      }
      setZoomPlace();
    } else if (history.state && history.state.velmarItem) {
      if (pushedItem) {
        ignoreHash = true;
        history.back();
      } else {
        history.replaceState(null, '', location.pathname + location.search);
      }
      pushedItem = false;
    }
  }

  // A new item is read from the start of its lines.
  function setZoomPlace() {
    if (state.zoom) stage.scrollLeft = 0;
  }

  // A changed address in a running page (Back, Forward, a name typed into
  // it): back to the main menu through the program's menus, and on to the
  // item it names, as a link's guided start goes.
  window.addEventListener('hashchange', () => {
    if (ignoreHash) {
      ignoreHash = false;
      return;
    }
    if (!velmar) return;
    const name = itemFromAddress();
    if (state.phase === 'ready') {
      linkItem = name;
      return;
    }
    if (state.phase !== 'running' || name === state.item) return;
    pushedItem = false;
    if (name && location.hash !== '#' + name) history.replaceState(null, '', '#' + name);
    const at = velmar._malloc(64);
    velmar.stringToUTF8(name, at, 64);
    velmar._velmar_route(at);
    velmar._free(at);
    nudge();
  });

  // The item the address names, checked: letters, digits and "-" only (in
  // any case), not long, and one of the issue's; anything else opens the
  // main menu.
  function itemFromAddress() {
    const raw = location.hash.slice(1).toLowerCase();
    if (!raw) return '';
    const known = /^[a-z0-9-]{1,32}$/.test(raw) && (() => {
      const at = velmar._malloc(64);
      velmar.stringToUTF8(raw, at, 64);
      const ok = velmar._velmar_item_known(at) !== 0;
      velmar._free(at);
      return ok;
    })();
    if (known) return raw;
    history.replaceState(null, '', location.pathname + location.search);
    say('The address names no item of this issue: the magazine opens at its main menu.');
    return '';
  }

  // ---- waits ----

  let wokeAt = 0;  // performance.now() when the last wait ended
  function sleep(ms, wakeUp) {
    state.sleeps++;
    if (wokeAt) state.busyMs += performance.now() - wokeAt;
    let timer = 0;
    const done = () => {
      if (wake !== done) return;
      wake = null;
      clearTimeout(timer);
      wokeAt = performance.now();
      wakeUp();
    };
    wake = done;
    // Whole milliseconds, rounded up: a timer never fires before its time,
    // which would only make the machine wait again for the rest.
    if (ms < 1e9) timer = setTimeout(done, Math.max(0, Math.ceil(ms)));
  }

  function nudge() {
    const w = wake;
    if (w) Promise.resolve().then(w);
  }

  // ---- sound ----

  // Each message costs the page about the same whatever it carries, and a
  // transferred buffer has to be allocated anew each time: the samples are
  // copied into one kept array and cloned from there. A cross-origin
  // isolated page has shared memory and writes into a ring there instead,
  // which the worklet drains on its own (no message per block).
  let outgoing = new Float32Array(4096);

  // Control words of the shared ring (as the worklet numbers them).
  const kWrite = 0, kRead = 1, kOverflow = 2;

  // A ring of half a second: twice and more what the worklet keeps waiting,
  // so that it only fills when the audio thread has stopped.
  function makeRing(rate, latency) {
    if (!window.crossOriginIsolated || typeof SharedArrayBuffer !== 'function') return null;
    return {
      control: new SharedArrayBuffer(3 * Int32Array.BYTES_PER_ELEMENT),
      data: new SharedArrayBuffer(Math.ceil(rate * (0.5 + latency)) * Float32Array.BYTES_PER_ELEMENT),
    };
  }

  // The producer's side: as many samples as there is room for (one slot is
  // always left free, so that full and empty differ); the rest is counted.
  function writeRing(ring, samples) {
    const size = ring.samples.length;
    const write = Atomics.load(ring.control, kWrite);
    const read = Atomics.load(ring.control, kRead);
    const room = (read - write - 1 + size) % size;
    const n = Math.min(samples.length, room);
    const first = Math.min(n, size - write);
    ring.samples.set(samples.subarray(0, first), write);
    if (n > first) ring.samples.set(samples.subarray(first, n), 0);
    Atomics.store(ring.control, kWrite, (write + n) % size);
    if (n < samples.length) Atomics.add(ring.control, kOverflow, samples.length - n);
  }

  // Samples made before the worklet is there and its context is playing
  // are not queued (they would only pile up and be dropped once it starts):
  // the tune is heard from the moment the sound runs.
  function takeAudio(samples) {
    state.audioBlocks++;
    state.audioSamples += samples.length;
    if (!audio || !audio.node || audio.context.state !== 'running') {
      state.soundSkipped += samples.length;
      return;
    }
    if (audio.ring) {
      writeRing(audio.ring, samples);
      return;
    }
    if (outgoing.length < samples.length) outgoing = new Float32Array(samples.length);
    outgoing.set(samples);
    audio.node.port.postMessage(outgoing.subarray(0, samples.length));
  }

  // The browser lets sound start once the page has had a click, a tap or a
  // key that types (Esc, Shift and the like do not count).
  function soundAllowed() {
    const ua = navigator.userActivation;
    return !ua || ua.hasBeenActive;
  }

  // Made and resumed inside the gesture that starts the run or a later
  // one, never before the browser allows it; the run never waits for it
  // (samples that come before the worklet has loaded are dropped). Without
  // sound the magazine runs silently, and the page says so once.
  function openAudio(rate) {
    const Context = window.AudioContext || window.webkitAudioContext;
    if (!Context || !window.AudioWorkletNode) {
      say('This browser has no Web Audio: the magazine runs without sound.');
      return null;
    }
    if (!soundAllowed()) {
      if (state.soundState !== 'waiting') {
        say('The tune starts with a click, a tap or a key that types: the browser allows sound only then.');
      }
      state.soundState = 'waiting';
      return null;
    }
    // A background tune needs no low latency: large buffers (a third of a
    // second asked for) wake the audio threads less often.
    let context;
    try {
      context = new Context(rate ? { latencyHint: 0.3, sampleRate: rate }
                                 : { latencyHint: 0.3 });
    } catch (err) {
      say('The sound could not be started (' + err.message + '): the magazine runs without it.');
      state.soundState = 'failed';
      return null;
    }
    const a = { context, node: null, ring: null };
    if (state.soundState === 'waiting') say('');
    state.soundState = 'starting';
    const running = () => {
      if (context.state === 'running' && audio === a) state.soundState = 'running';
    };
    context.onstatechange = () => {
      running();
      if (state.soundState === 'running' && notice.dataset.sound) { say(''); delete notice.dataset.sound; }
    };
    context.resume().then(running, () => {});
    // A context that does not start (Firefox with no sound server to play
    // on) stays silent without a word: after two seconds the page says so.
    setTimeout(() => {
      if (audio !== a || context.state === 'running' || state.phase !== 'running') return;
      say('The sound did not start (the browser found nothing to play it on): the magazine runs without sound.');
      notice.dataset.sound = '1';
    }, 2000);
    context.audioWorklet.addModule('audio-worklet.js').then(() => {
      if (audio !== a) return;
      // The audio thread renders a whole device buffer at once, and the
      // machine hands its samples over in bursts (while the program waits
      // for input its ticks are gathered into a wake every 250 ms,
      // kGatherWithSound in web_frontend.cpp): the worklet keeps both more
      // queued.
      const kGatheredWaits = 0.25;
      const latency = Math.min(Math.max(context.baseLatency || 0, 0), 1) + kGatheredWaits;
      const shared = makeRing(context.sampleRate, latency);
      const node = new AudioWorkletNode(context, 'velmar-sound',
                                        { numberOfInputs: 0, outputChannelCount: [1],
                                          processorOptions: { ring: shared, latency } });
      node.port.onmessage = (e) => { state.sound = e.data; showDebug(); };
      node.connect(context.destination);
      a.ring = shared && { control: new Int32Array(shared.control),
                           samples: new Float32Array(shared.data) };
      a.node = node;
    }).catch((err) => {
      if (audio !== a) return;
      state.soundState = 'failed';
      say('The sound could not be started (' + err.message + '): the magazine runs without it.');
    });
    return a;
  }

  // A later gesture: the sound the first one could not start, or a
  // context that was suspended.
  let runRate = 0;  // the rate the running machine makes its samples at
  function retrySound() {
    if (state.phase !== 'running' || state.noMusic) return;
    if (!audio && state.soundState === 'waiting') audio = openAudio(runRate);
    else if (audio && audio.context.state === 'suspended') audio.context.resume().catch(() => {});
  }

  function closeAudio() {
    if (!audio) return;
    const a = audio;
    audio = null;
    state.soundState = 'none';
    try { if (a.node) a.node.disconnect(); } catch (e) { /* already gone */ }
    a.context.close().catch(() => {});
  }

  function showDebug() {
    if (debug.hidden) return;
    const f = state.fit;
    const fit = !f ? '' : f.whole ? `even dots ${f.dotW}x${f.dotH}, ${f.w}x${f.h}` :
      `free fit ${f.w}x${f.h} (no even-dot fit comes to 80 %: dots differ by a pixel)`;
    const s = state.sound;
    const sound = s ? `${s.path}  queued ${s.queued}  underruns ${s.underruns}  dropped ${s.dropped}  ` : '';
    debug.textContent = sound + 'draws ' + state.draws + '\n' + fit;
  }

  // ---- runs ----

  // Called inside the gesture's own handler: the sound is made here, and
  // the run starts at once. A second gesture while it runs does nothing.
  function start(noMusic, firstKey = '') {
    if (state.phase === 'loading') {
      pendingStart = { noMusic, firstKey };
      startText.textContent = 'Loading\u2026 the magazine starts when it has loaded';
      return;
    }
    if (state.phase !== 'ready' && state.phase !== 'ended') return;
    state.phase = 'running';
    state.noMusic = noMusic;
    state.firstFrameAt = 0;
    state.firstLitAt = 0;
    state.exitCode = null;
    state.item = '';
    state.runs++;
    overlay.hidden = true;
    ended.hidden = true;
    keybar.hidden = !touchScreen;
    tools.hidden = false;
    canvas.focus({ preventScroll: true, focusVisible: false });
    closeAudio();
    // The machine makes its samples at a common rate, and the context is
    // asked for that rate; it is made once the first frame has been shown
    // (making one takes the browser up to a tenth of a second), still
    // within the time the browser counts this input as a gesture.
    const rate = noMusic ? 0 : 48000;
    runRate = rate;
    state.soundSkipped = 0;
    if (!noMusic) {
      const runs = state.runs;
      requestAnimationFrame(() => setTimeout(() => {
        if (state.phase === 'running' && state.runs === runs && !audio) audio = openAudio(rate);
      }, 0));
    }
    const item = linkItem;
    linkItem = '';
    // An item opened from a link closes on Back to the main menu of the
    // same page: the entry it came in by becomes the menu's, the item's
    // goes on top. Pushed here, in the first input's handler: browsers
    // skip on Back the entries a page pushed before any input.
    if (item) {
      history.replaceState(null, '', location.pathname + location.search);
      history.pushState({ velmarItem: item }, '', '#' + item);
      pushedItem = true;
    }
    const name = velmar._malloc(64);
    velmar.stringToUTF8(item, name, 64);
    velmar.ccall('velmar_run', 'number', ['number', 'number', 'number'],
                 [noMusic ? 1 : 0, rate, name], { async: true })
      .then((code) => { velmar._free(name); finish(code); });
    if (firstKey) pressKey(firstKey);
  }

  function finish(code) {
    // The last samples were handed over; let them play out, then close.
    const a = audio;
    setTimeout(() => { if (audio === a) closeAudio(); }, 200);
    velmar._velmar_release_keys();
    state.exitCode = code;
    state.phase = 'ended';
    showItem('');
    if (state.zoom) setZoom(false, false);
    // The words are the host's, shared with the window's title.
    endedText.textContent = velmar.UTF8ToString(velmar._velmar_ending(code));
    const words = velmar.UTF8ToString(velmar._velmar_console_text());
    lastWords.textContent = words;
    lastWords.hidden = !words;
    keybar.hidden = true;
    tools.hidden = true;
    ended.hidden = false;
    againButton.focus();
  }

  againButton.addEventListener('click', (e) => {
    e.stopPropagation();
    start(state.noMusic);
  });

  // "no music" (or ?nosnd) starts as /NOSND does, and without any sound
  // graph at all.
  noMusicLink.addEventListener('click', (e) => {
    e.preventDefault();
    e.stopPropagation();
    state.noMusic = true;
    if (!params.has('nosnd')) {
      params.set('nosnd', '');
      history.replaceState(history.state, '', '?nosnd' + location.hash);
    }
    start(true);
  });
  overlay.addEventListener('click', () => start(state.noMusic));

  // ---- keyboard ----

  function mods(e) {
    return (e.ctrlKey ? 1 : 0) | (e.altKey ? 2 : 0) | (e.metaKey ? 4 : 0);
  }

  function key(code, down, modBits) {
    velmar.stringToUTF8(code, keyBuffer, 64);
    const prevent = velmar._velmar_key(keyBuffer, down ? 1 : 0, modBits);
    nudge();
    return prevent !== 0;
  }

  function pressKey(code) {
    key(code, true, 0);
    setTimeout(() => key(code, false, 0), 30);
  }

  // Keys go to the magazine while the canvas (or nothing) has the focus;
  // a focused button or link keeps its own keys.
  function forMagazine() {
    const f = document.activeElement;
    return !f || f === canvas || f === document.body || f === document.documentElement;
  }

  document.addEventListener('keydown', (e) => {
    retrySound();
    if (state.phase === 'ready' || state.phase === 'loading') {
      // Any key starts, Esc, Shift, Caps Lock and dead keys included;
      // browser keys and shortcuts keep their own meaning.
      if (!forMagazine() || ['Tab', 'F5', 'F11', 'F12'].includes(e.code) ||
          e.ctrlKey || e.metaKey || e.altKey) return;
      e.preventDefault();
      start(state.noMusic);
      return;
    }
    if (state.phase !== 'running' || !e.code) return;
    if (!forMagazine()) return;
    // Ctrl+C copies what is selected (the page's text); with nothing
    // selected it is the magazine's key.
    if (e.code === 'KeyC' && (e.ctrlKey || e.metaKey) && String(window.getSelection())) return;
    if (key(e.code, true, mods(e))) e.preventDefault();
  });
  document.addEventListener('keyup', (e) => {
    if (state.phase !== 'running' || !e.code) return;
    key(e.code, false, 0);
  });

  // Focus lost: every key still down goes up, none stays stuck.
  function releaseAll() {
    if (!velmar || state.phase !== 'running') return;
    velmar._velmar_release_keys();
    nudge();
  }
  window.addEventListener('blur', releaseAll);
  document.addEventListener('visibilitychange', () => { if (document.hidden) releaseAll(); });

  // ---- mouse and touch ----

  function canvasFraction(clientX, clientY) {
    const r = canvas.getBoundingClientRect();
    if (r.width <= 0 || r.height <= 0) return null;
    const f = (v) => Math.max(0, Math.min(65535, Math.round(v * 65536)));
    const x = (clientX - r.left) / r.width, y = (clientY - r.top) / r.height;
    return { fx: f(x), fy: f(y), inside: x >= 0 && x < 1 && y >= 0 && y < 1 };
  }

  function pointerTo(e) {
    const p = canvasFraction(e.clientX, e.clientY);
    if (p) velmar._velmar_pointer(p.fx, p.fy);
  }

  canvas.addEventListener('contextmenu', (e) => e.preventDefault());
  canvas.addEventListener('pointermove', (e) => {
    if (state.phase !== 'running' || e.pointerType === 'touch') return;
    pointerTo(e);
    nudge();
  });
  canvas.addEventListener('pointerdown', (e) => {
    if (state.phase !== 'running' || e.pointerType === 'touch') return;
    e.preventDefault();
    canvas.focus();
    if (e.button !== 0 && e.button !== 2) return;
    pointerTo(e);
    if (e.button === 0) {
      // The left button is a click as a tap is (menu_walk.h): on a pick of
      // a menu the front end walks the mouse to it and clicks itself.
      const p = canvasFraction(e.clientX, e.clientY);
      if (p) velmar._velmar_tap(p.fx, p.fy);
    } else {
      velmar._velmar_button(1, 1);
    }
    nudge();
  });
  canvas.addEventListener('pointerup', (e) => {
    if (state.phase !== 'running' || e.pointerType === 'touch' || e.button !== 2) return;
    velmar._velmar_button(1, 0);
    nudge();
  });

  // A finger anywhere on the page: a vertical swipe turns the page (the
  // finger pulls it: upwards shows what follows), a sideways drag pans the
  // reading zoom, a tap on the picture opens the menu pick there (the front
  // end walks the highlight to it) or clicks.
  let finger = null;  // { id, x, y, left, top } where it went down
  const kSwipe = 40, kTap = 12;
  document.addEventListener('pointerdown', (e) => {
    retrySound();
    if (e.pointerType !== 'touch') return;
    if (state.phase !== 'running' || e.target.closest('button, a')) return;
    finger = { id: e.pointerId, x: e.clientX, y: e.clientY, left: stage.scrollLeft, top: stage.scrollTop };
  });
  document.addEventListener('pointermove', (e) => {
    if (!finger || finger.id !== e.pointerId || !state.zoom) return;
    stage.scrollLeft = finger.left - (e.clientX - finger.x);
    if (stage.scrollHeight > stage.clientHeight) stage.scrollTop = finger.top - (e.clientY - finger.y);
  });
  // A touch counts as a gesture only at its end: the sound is tried again
  // there (and at every click), not only where it went down.
  document.addEventListener('pointerup', retrySound, true);
  document.addEventListener('touchend', retrySound, true);
  document.addEventListener('click', retrySound, true);
  document.addEventListener('pointerup', (e) => {
    if (!finger || finger.id !== e.pointerId) return;
    const dx = e.clientX - finger.x, dy = e.clientY - finger.y;
    finger = null;
    if (state.phase !== 'running') return;
    const panned = state.zoom && stage.scrollHeight > stage.clientHeight;
    if (Math.abs(dy) >= kSwipe && Math.abs(dy) > Math.abs(dx) && !panned) {
      pressKey(dy < 0 ? 'PageDown' : 'PageUp');
    } else if (Math.abs(dx) < kTap && Math.abs(dy) < kTap) {
      const p = canvasFraction(e.clientX, e.clientY);
      if (p && p.inside) {
        velmar._velmar_tap(p.fx, p.fy);
        nudge();
      }
    }
  });
  document.addEventListener('pointercancel', () => { finger = null; });

  // The key bar on touch screens.
  keybar.hidden = !touchScreen;
  for (const button of keybar.querySelectorAll('button[data-code]')) {
    const code = button.dataset.code;
    button.addEventListener('pointerdown', (e) => {
      e.preventDefault();
      // Before the start the bar starts the magazine as any first input
      // does, and then its key acts.
      if (state.phase === 'ready' || state.phase === 'loading') {
        start(state.noMusic, code);
        return;
      }
      if (state.phase === 'running') key(code, true, 0);
    });
    const up = () => { if (state.phase === 'running') key(code, false, 0); };
    button.addEventListener('pointerup', up);
    button.addEventListener('pointerleave', up);
    // A keyboard or a screen reader presses it as a click.
    button.addEventListener('click', (e) => {
      if (e.detail !== 0) return;
      if (state.phase === 'ready' || state.phase === 'loading') start(state.noMusic, code);
      else if (state.phase === 'running') pressKey(code);
    });
  }
  // The page's whole text over the picture, to read or select lines of; a
  // copy of the selected lines, or of the whole page when none are.
  showTextButton.addEventListener('click', () => {
    const on = !textRegion.classList.contains('shown');
    textRegion.classList.toggle('shown', on);
    showTextButton.setAttribute('aria-pressed', on ? 'true' : 'false');
    if (on) pageText.focus({ preventScroll: true });
    else canvas.focus({ preventScroll: true });
  });
  copyButton.addEventListener('click', () => {
    const sel = String(window.getSelection() || '');
    const text = sel && pageText.contains(window.getSelection().anchorNode) ? sel : pageText.textContent;
    const done = () => say('Copied ' + text.split('\n').length + ' lines of the page.');
    if (navigator.clipboard && navigator.clipboard.writeText) {
      navigator.clipboard.writeText(text).then(done, () => say('The browser did not let the page copy.'));
    } else {
      say('The browser did not let the page copy: select the lines under "Page text" instead.');
    }
  });

  // A finger works the zoom at once (a click may come late after a tap);
  // a mouse, a keyboard or a screen reader clicks it.
  let zoomTouchedAt = -1e9;
  zoomButton.addEventListener('pointerdown', (e) => {
    if (e.pointerType !== 'touch') return;
    e.preventDefault();
    zoomTouchedAt = performance.now();
    setZoom(!state.zoom);
  });
  zoomButton.addEventListener('click', () => {
    if (performance.now() - zoomTouchedAt > 1000) setZoom(!state.zoom);
  });

  // Every change of the area (the end panel, the key bar, a turn of the
  // phone, a resize) fits the picture again.
  if (window.ResizeObserver) new ResizeObserver(() => layout()).observe(stage);
  window.addEventListener('resize', layout);
  // Closed or reloaded: end the run and silence the sound.
  window.addEventListener('pagehide', () => {
    if (velmar) velmar._velmar_stop();
    nudge();
    closeAudio();
  });

  // ---- loading ----

  if (params.has('debug')) debug.hidden = false;
  if (typeof WebAssembly !== 'object' || typeof createVelmar !== 'function') {
    fail('This browser does not run WebAssembly, which the magazine needs.');
    return;
  }
  createVelmar({
    velmarShow: show,
    velmarSleep: sleep,
    velmarAudio: takeAudio,
    velmarText: showText,
    velmarAnnounce: announce,
    velmarItem: showItem,
    print: (text) => console.log(text),
    printErr: (text) => console.warn(text),
  }).then((module) => {
    velmar = module;
    keyBuffer = velmar._malloc(64);
    state.phase = 'ready';
    state.readyAt = performance.now();
    startText.textContent = 'click, tap or press a key to start';
    linkItem = itemFromAddress();
    if (linkItem) history.replaceState(null, '', location.pathname + location.search + '#' + linkItem);
    layout();
    // Offline use and installing: the service worker keeps the edition's
    // files; without one (a file:// page, a private window) nothing is lost.
    if (navigator.serviceWorker && window.isSecureContext) {
      navigator.serviceWorker.register('sw.js').catch(() => {});
    }
    if (pendingStart) start(pendingStart.noMusic, pendingStart.firstKey);
  }, (err) => fail('The magazine could not be loaded: ' + err));
})();
