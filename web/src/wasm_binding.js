// The measurement library in WebAssembly: open trace files, read their samples in place, measure at samples.
import createViewerModule from 'viewer-wasm';

// A file the reader or the mapping refused; the message names the block,
// the byte offset and what is wrong there.
export class TraceFileError extends Error {}

export async function loadViewerLibrary() {
  return new ViewerLibrary(await createViewerModule());
}

class ViewerLibrary {
  constructor(module) {
    this.module = module;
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
