// The measurement library in WebAssembly: open trace files, read their samples in place, measure at samples.
import createViewerModule from 'viewer-wasm';

// A file the reader or the mapping refused; the message names the block,
// the byte offset and what is wrong there.
export class TraceFileError extends Error {}

export async function loadViewerLibrary() {
  return new ViewerLibrary(await createViewerModule());
}

// Calls `body` with each string copied into WebAssembly memory (UTF-8, 0-ended), freed afterwards.
function withStrings(m, strings, body) {
  const pointers = strings.map((s) => {
    const size = m.lengthBytesUTF8(s) + 1;
    const pointer = m._malloc(size);
    m.stringToUTF8(s, pointer, size);
    return pointer;
  });
  try {
    return body(...pointers);
  } finally {
    for (const pointer of pointers) m._free(pointer);
  }
}

class ViewerLibrary {
  constructor(module) {
    this.module = module;
  }

  // The limits' presets compiled into the library, by name.
  presets() {
    return JSON.parse(this.module.UTF8ToString(this.module._viewerPresets()));
  }

  // The traces judged against a preset's limits, or a limits file's text
  // (named `name` in its errors), and summed: otdrmeas report's verdicts
  // and summary, or {error}.
  report(traces, { preset = 'tia-568.3-d', text = '', name = 'limits.toml' } = {}) {
    const m = this.module;
    const ids = m._malloc(Math.max(traces.length, 1) * 4);
    try {
      m.HEAP32.set(traces.map((t) => t.id), ids >>> 2);
      return withStrings(m, [preset, text, name],
        (p, t, n) => JSON.parse(m.UTF8ToString(m._viewerReport(ids, traces.length, p, t, n))));
    } finally {
      m._free(ids);
    }
  }

  // open: a trace from a file's bytes (Uint8Array); throws TraceFileError.
  open(bytes, name) {
    const m = this.module;
    const data = m._malloc(Math.max(bytes.length, 1));
    const nameSize = m.lengthBytesUTF8(name) + 1;
    const namePtr = m._malloc(nameSize);
    try {
      m.HEAPU8.set(bytes, data);
      m.stringToUTF8(name, namePtr, nameSize);
      const id = m._viewerOpen(data, bytes.length, namePtr);
      if (id === 0) throw new TraceFileError(m.UTF8ToString(m._viewerError()));
      return new Trace(m, id, name);
    } finally {
      m._free(namePtr);
      m._free(data);
    }
  }

  // link: the open traces grouped into fibres and each group analysed, as
  // otdrmeas link: {groups: [{members, events, link, fibres, why}], alone}.
  // Each member's samples on its group's axis are axisLevels(member.axis),
  // valid until the next link.
  link(traces) {
    const m = this.module;
    const ids = m._malloc(Math.max(traces.length, 1) * 4);
    try {
      m.HEAP32.set(traces.map((t) => t.id), ids >>> 2);
      return JSON.parse(m.UTF8ToString(m._viewerLink(ids, traces.length)));
    } finally {
      m._free(ids);
    }
  }

  // A member's samples on its group's axis (the far end's mirrored), a view into WebAssembly memory.
  axisLevels(axis) {
    const m = this.module;
    const start = m._viewerAxisLevels(axis) >>> 1;
    return m.HEAPU16.subarray(start, start + m._viewerAxisCount(axis));
  }
}

// One open trace. Measurements take sample indices and return the
// binding's JSON: otdrmeas's field names, the record's integers.
class Trace {
  constructor(module, id, name) {
    this.module = module;
    this.id = id;
    this.name = name;
    this.count = module._viewerSampleCount(id);
    this.info = this.json(module._viewerDescribe(id));
    this.levelsView = null;
  }

  // The level samples (0.001 dB) as a view into WebAssembly memory, made
  // again whenever the memory has grown (which detaches older views).
  get levels() {
    const heap = this.module.HEAPU16;
    if (!this.levelsView || this.levelsView.buffer !== heap.buffer) {
      const start = this.module._viewerLevels(this.id) >>> 1;
      this.levelsView = heap.subarray(start, start + this.count);
    }
    return this.levelsView;
  }

  compare(twoPoint) {
    return this.json(this.module._viewerCompare(this.id, twoPoint ? 1 : 0));
  }

  // The automatic event analysis at the file's thresholds, beside its table.
  analyse() {
    return this.json(this.module._viewerAnalyse(this.id));
  }

  // Where the fibre lies: {launch_end, end_foot, source, view_from, view_to}, sample indices.
  fibreSpan() {
    return this.json(this.module._viewerFibreSpan(this.id));
  }

  section(indexA, indexB, twoPoint) {
    return this.json(this.module._viewerSection(this.id, indexA, indexB, twoPoint ? 1 : 0));
  }

  // six: event, line 1 start and end, line 2 start and end, peak.
  event(six, twoPoint) {
    return this.json(this.module._viewerEvent(this.id, ...six, twoPoint ? 1 : 0));
  }

  // The six markers the window rule places for an event at `index`.
  placeEventMarkers(index) {
    return this.json(this.module._viewerPlaceEventMarkers(this.id, index));
  }

  close() {
    this.module._viewerClose(this.id);
  }

  json(pointer) {
    return JSON.parse(this.module.UTF8ToString(pointer));
  }
}
