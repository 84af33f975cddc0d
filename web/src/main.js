// The viewer page: open files, show the active trace with its overlays, measure at the markers on every move.
import { loadViewerLibrary, TraceFileError } from './wasm_binding.js';
import { bindFileLoading } from './file_loading.js';
import { TraceChart, axisOf, traceColours } from './chart.js';
import { Markers, markerColours, sixNames } from './markers.js';
import { acquisitionReport, analysisReport, eventReport, eventsReport, linkReport, sectionReports, formatCell } from './reports.js';
import { showTables } from './tables.js';
import { exportCsv, exportJson, exportPng } from './export.js';
import { ReportView } from './report_view.js';

const $ = (id) => document.getElementById(id);

const state = {
  files: [], // [{trace, info, label, analysis, fibre}], in the order opened; analysis once analysed, fibre once shown
  active: -1,
  twoPoint: false,
  unit: 'km',
  comparison: null,
  selectedEvent: -1,
  selectedDetected: -1, // the detected event whose markers are placed
  section: null, // the binding's last results at the markers
  event: null,
  fibres: null, // the open files grouped into fibres (library.link), with two files or more
  combined: null, // the group shown together (the far end's trace mirrored), or null
  reports: { loss: null, orl: null, event: null, events: null, analysis: null, info: null, link: null },
};

const dragLatencies = [];
const analyseTimes = [];
const markers = new Markers(() => measure());
let library = null;
let chart = null;
let reportView = null;

const activeFile = () => state.files[state.active];
const lineName = () => (state.twoPoint ? 'two-point' : 'least squares');

function axis() {
  return axisOf(activeFile().info, state.unit);
}

function xOfSample(sample) {
  const { x0, dx } = axis();
  return x0 + sample * dx;
}

function sampleAtX(x) {
  const { x0, dx } = axis();
  return (x - x0) / dx;
}

function showErrors(messages) {
  const list = $('error-list');
  list.replaceChildren(...messages.map((m) => Object.assign(document.createElement('li'), { textContent: m })));
  $('error').hidden = messages.length === 0;
}

function openFiles(list) {
  const errors = [];
  const before = state.files.length;
  for (const { name, bytes } of list) {
    try {
      const trace = library.open(bytes, name);
      state.files.push({ trace, info: trace.info, label: name, analysis: null });
    } catch (error) {
      errors.push(error instanceof TraceFileError ? error.message : `${name}: ${error}`);
    }
  }
  showErrors(errors);
  if (state.files.length === before) return;
  relink();
  if (state.active < 0) activate(0);
  else showTraces(true);
}

// The open files grouped into fibres; the combined view offered where a group formed.
function relink() {
  const shownFirst = state.combined?.members[0].id;
  state.fibres = state.files.length >= 2 ? library.link(state.files.map((f) => f.trace)) : null;
  const groups = state.fibres?.groups ?? [];
  const button = $('combined');
  button.disabled = groups.length === 0;
  button.title = groups.length
    ? `${groups.length} fibre${groups.length > 1 ? 's' : ''} among the open files: show a fibre's traces together (F)`
    : 'Open two or more traces of one fibre (both ends, or two wavelengths) to see them together';
  state.combined = groups.find((g) => g.members[0].id === shownFirst) ?? null;
  button.classList.toggle('on', state.combined !== null);
  showFibre();
}

const fileIndexOf = (id) => state.files.findIndex((f) => f.trace.id === id);

// The group of the active file (else the first group) shown together, or the files one by one again.
function toggleCombined() {
  const groups = state.fibres?.groups ?? [];
  if (state.combined || groups.length === 0) {
    state.combined = null;
  } else {
    const id = activeFile().trace.id;
    state.combined = groups.find((g) => g.members.some((m) => m.id === id)) ?? groups[0];
  }
  $('combined').classList.toggle('on', state.combined !== null);
  if (state.combined) activate(fileIndexOf(state.combined.members[0].id));
  else showTraces(false);
  showFibre();
}

function showFibre() {
  const panel = $('fibre-panel');
  panel.hidden = state.combined === null;
  $('lower').classList.toggle('combined', state.combined !== null);
  if (!state.combined) {
    state.reports.link = null;
    panel.replaceChildren();
    return;
  }
  const labels = new Map(state.files.map((f) => [f.trace.id, f.label]));
  state.reports.link = linkReport(state.combined, labels);
  showTables(panel, 'one fibre: both ends and every wavelength', state.reports.link.tables);
  const ul = Object.assign(document.createElement('ul'), { className: 'notes' });
  ul.append(...state.combined.why.split('\n').map((n) => Object.assign(document.createElement('li'), { textContent: `grouped: ${n}` })));
  panel.append(ul);
}

// What the chart draws: the open files, or a fibre's traces on its first trace's axis.
function drawnTraces() {
  if (!state.combined) return state.files;
  return state.combined.members.map((m, k) => {
    const file = state.files[fileIndexOf(m.id)];
    const label = `${file.label} (${m.direction}, ${m.wavelength} nm${m.mirrored ? ', mirrored' : ''})`;
    if (k === 0) return { ...file, label };
    const onAxis = { get levels() { return library.axisLevels(m.axis); }, first_position: m.first_position, spacing: m.spacing };
    return { ...file, label, onAxis };
  });
}

function closeFile(k) {
  state.files[k].trace.close();
  state.files.splice(k, 1);
  relink();
  if (state.files.length === 0) {
    state.active = -1;
    showEmpty();
    return;
  }
  activate(Math.min(state.active, state.files.length - 1));
}

// The active file's markers, tables and measurements; the others overlaid.
function activate(k) {
  state.active = k;
  const file = activeFile();
  file.fibre ??= file.trace.fibreSpan();
  markers.reset(file.trace.count, file.fibre.launch_end, file.fibre.end_foot);
  state.selectedEvent = -1;
  state.selectedDetected = -1;
  state.reports.info = acquisitionReport(file.info);
  compareEvents();
  // A file without a table has nothing else to measure at: it shows the analysis at once.
  if (!file.analysis && file.info.events.length === 0) file.analysis = file.trace.analyse();
  showAnalysis();
  showTraces(false);
  chart.showRange(xOfSample(file.fibre.view_from), xOfSample(file.fibre.view_to));
  showAcquisition();
  measure();
}

function showTraces(keepView) {
  $('empty').hidden = true;
  for (const id of ['export-csv', 'export-json', 'export-png', 'reset-view', 'analyse', 'report']) $(id).disabled = false;
  chart.setTraces(drawnTraces(), state.unit, keepView);
  showFileList();
}

function showEmpty() {
  $('empty').hidden = false;
  chart.setTraces([], state.unit);
  for (const id of ['export-csv', 'export-json', 'export-png', 'reset-view', 'analyse', 'report']) $(id).disabled = true;
  for (const id of ['ab-results', 'event-results', 'events-panel', 'analysis-panel', 'acquisition-panel']) $(id).replaceChildren();
  showFileList();
}

function showFileList() {
  $('file-list').replaceChildren(...state.files.map((f, k) => {
    const li = document.createElement('li');
    li.className = k === state.active ? 'active' : '';
    li.title = k === state.active ? `${f.label}: markers and tables` : `${f.label}: click to measure this file`;
    const swatch = Object.assign(document.createElement('span'), { className: 'swatch' });
    swatch.style.background = traceColours[k % traceColours.length];
    const name = Object.assign(document.createElement('span'), { className: 'name', textContent: f.label });
    const close = Object.assign(document.createElement('button'), { type: 'button', textContent: '×', title: 'close' });
    close.addEventListener('click', (e) => { e.stopPropagation(); closeFile(k); });
    li.addEventListener('click', () => { if (k !== state.active) activate(k); });
    li.append(swatch, name, close);
    return li;
  }));
}

function compareEvents() {
  const file = activeFile();
  state.comparison = file.trace.compare(state.twoPoint);
  state.reports.events = eventsReport(file.info, state.comparison);
  showEventTable();
}

function showEventTable() {
  const panel = $('events-panel');
  if (state.comparison.events.length === 0) {
    showTables(panel, 'events', state.reports.events.tables.filter((t) => t.name !== 'events'));
    panel.prepend(hint('The file has no event table.'));
    return;
  }
  showTables(panel, 'events', state.reports.events.tables, {
    events: { onRow: (r) => placeEvent(r), selectedRow: state.selectedEvent },
  });
}

function hint(text) {
  return Object.assign(document.createElement('p'), { className: 'hint', textContent: text });
}

// The automatic analysis of the active file, shown as ticks on the trace and as tables.
function analyse() {
  const start = performance.now();
  activeFile().analysis = activeFile().trace.analyse();
  state.selectedDetected = -1;
  showAnalysis();
  chart.redraw();
  analyseTimes.push(performance.now() - start);
}

function showAnalysis() {
  const file = activeFile();
  const panel = $('analysis-panel');
  if (!file.analysis) {
    state.reports.analysis = null;
    showTables(panel, 'analysis', []);
    panel.append(hint('Analyse (D) detects the events on the trace: splices, reflections, echoes, the fibre end.'));
    return;
  }
  state.reports.analysis = analysisReport(file.info, file.analysis);
  showTables(panel, 'analysis', state.reports.analysis.tables, {
    analysis: { onRow: (r) => placeDetected(r), selectedRow: state.selectedDetected },
  });
  const c = file.analysis.counts;
  panel.insertBefore(hint(file.info.events.length
    ? `file's events: ${c.found} found (${c.found_within_2_samples} within 2 samples), ${c.missed} missed, `
      + `${c.below_thresholds} below the file's thresholds, ${c.added_by_hand} added by hand; `
      + `${c.extra} detected events not in the file (orange ticks on the trace)`
    : 'The file has no event table: the events the analysis detected (orange ticks on the trace).'), panel.children[1]);
}

// An event of the file's table: the six markers where otdrmeas events measured it.
function placeEvent(row) {
  state.selectedEvent = row;
  state.selectedDetected = -1;
  showAnalysis();
  showSix(state.comparison.events[row].marker_samples);
  showEventTable();
}

// A detected event: the six markers the analysis measured it at.
function placeDetected(row) {
  state.selectedDetected = row;
  state.selectedEvent = -1;
  showEventTable();
  showSix(activeFile().analysis.analysis[row].marker_samples);
  showAnalysis();
}

// Places the six markers and shows them with a margin around.
function showSix(markerRows) {
  markers.placeSix(markerRows.map((m) => m.sample));
  const six = markers.six;
  const margin = Math.max(20, (Math.max(...six) - Math.min(...six)) / 4);
  const from = xOfSample(Math.min(...six) - margin);
  const to = xOfSample(Math.max(...six) + margin);
  chart.showRange(Math.max(from, chart.full.xMin), Math.min(to, chart.full.xMax));
}

function showAcquisition() {
  const panel = $('acquisition-panel');
  showTables(panel, 'acquisition', state.reports.info.tables);
  const notes = activeFile().info.notes;
  if (notes.length) {
    const ul = Object.assign(document.createElement('ul'), { className: 'notes' });
    ul.append(...notes.map((n) => Object.assign(document.createElement('li'), { textContent: n })));
    panel.append(ul);
  }
}

function markerLines(ids) {
  const table = document.createElement('table');
  table.className = 'report vertical markers';
  for (const id of ids) {
    const sample = markers.get(id);
    const tr = table.insertRow();
    tr.dataset.marker = String(id);
    const th = document.createElement('th');
    const chip = Object.assign(document.createElement('span'), { className: 'marker-chip', textContent: markers.label(id) });
    chip.style.background = typeof id === 'number' ? markerColours.six : markerColours[id];
    th.append(chip, ` ${typeof id === 'number' ? sixNames[id] : 'marker'}${markers.selected === id ? ' ◂' : ''}`);
    const td = tr.insertCell();
    td.dataset.sample = String(sample);
    const metres = activeFile().info.record.dist_start / 100 + (sample * activeFile().info.record.sample_spacing) / 100;
    td.textContent = `${metres.toFixed(2)} m · sample ${sample}`;
    tr.prepend(th);
    tr.addEventListener('click', () => markers.select(id));
  }
  return table;
}

// Every move: the library measures at the markers, the numbers and the drawn lines follow.
function measure() {
  const file = activeFile();
  if (!file) return;
  state.section = file.trace.section(markers.a, markers.b, state.twoPoint);
  [state.reports.loss, state.reports.orl] = sectionReports(file.info, state.section, lineName());
  const ab = $('ab-results');
  showTables(ab, 'markers A and B', [state.reports.loss.tables[1], state.reports.orl.tables[1]]);
  ab.insertBefore(markerLines(['a', 'b']), ab.children[1]);

  const ev = $('event-results');
  if (markers.six === null) {
    state.event = null;
    state.reports.event = null;
    showTables(ev, 'event markers', []);
    ev.append(Object.assign(document.createElement('p'), {
      className: 'hint', textContent: 'Click an event in the table, or press E to place the six markers at the selected marker.',
    }));
  } else {
    state.event = file.trace.event(markers.six, state.twoPoint);
    state.reports.event = eventReport(file.info, state.event, lineName());
    showTables(ev, 'event markers', [state.reports.event.tables[1]]);
    ev.insertBefore(markerLines([0, 1, 2, 3, 4, 5]), ev.children[1]);
  }
  chart.redraw();
}

function levelDb(level) {
  return level / 1000;
}

// What the chart draws over the traces, in axis units.
function overlay() {
  const file = activeFile();
  if (!file) return { events: [], detected: [], markers: [], lines: [] };
  const perUnit = state.unit === 'km' ? 100000 : 100;
  // Together, the fibre's events are ticked, on the axis of its first trace (the active one).
  const shown = state.combined ? state.combined.events.filter((e, k, all) => k === 0 || all[k - 1].number !== e.number) : file.info.events;
  const events = shown.map((e) => ({ x: e.position / perUnit, label: String(e.number) }));
  const detected = (file.analysis?.analysis ?? []).map((e) => ({ x: e.position / perUnit, label: String(e.number) }));
  const drawn = markers.drawn().map((m) => ({ ...m, x: xOfSample(m.sample) }));
  const spans = [state.section?.line, ...(state.event?.lines ?? [])].filter((l) => l);
  const lines = spans.map((l) => ({
    x1: xOfSample(l.from), y1: levelDb(l.from_level), x2: xOfSample(l.to), y2: levelDb(l.to_level), colour: '#e53935',
  }));
  return { events, detected, markers: drawn, lines };
}

const interaction = {
  hitMarker: (px) => (activeFile() ? markers.hit(px, (s) => chart.pxOf(xOfSample(s))) : null),
  dragMarker: (id, x, event) => {
    markers.set(id, sampleAtX(x));
    if (event) dragLatencies.push(performance.now() - event.timeStamp);
  },
};

function allReports() {
  const r = state.reports;
  return [r.info, r.loss, r.orl, r.event, r.events, r.analysis, r.link].filter((x) => x);
}

function pngCaption() {
  const lines = [state.files.map((f) => f.label).join('  ·  ')];
  const cellText = (report, name, key) => {
    const table = report.tables.find((t) => t.name === name);
    const i = table.columns.findIndex((c) => c.key === key);
    return `${formatCell(table.rows[0][i], table.columns[i])} ${table.columns[i].unit}`.trim();
  };
  lines.push(`A sample ${markers.a}, B sample ${markers.b}: loss ${cellText(state.reports.loss, 'section', 'loss')}, `
    + `${cellText(state.reports.loss, 'section', 'loss_per_km')}, return loss ${cellText(state.reports.orl, 'return_loss', 'return_loss')} (${lineName()})`);
  if (state.reports.event) {
    lines.push(`event: splice loss ${cellText(state.reports.event, 'event', 'splice_loss')}, reflectance ${cellText(state.reports.event, 'event', 'reflectance')}`);
  }
  return lines;
}

function setLineKind(twoPoint) {
  state.twoPoint = twoPoint;
  $('line-kind').value = twoPoint ? '2pa' : 'lsa';
  if (!activeFile()) return;
  compareEvents();
  measure();
}

function setUnit(unit) {
  state.unit = unit;
  $('unit').value = unit;
  if (activeFile()) showTraces(false);
}

function zoomAroundSelected(factor) {
  if (activeFile()) chart.zoomX(factor, xOfSample(markers.get(markers.selected)));
}

function openReport() {
  if (activeFile()) reportView.open(state.files.map((f) => f.trace));
}

function onKey(e) {
  // Over the report only Escape counts: back to the trace.
  if (!$('report-view').hidden) {
    if (e.key === 'Escape') reportView.close();
    return;
  }
  if (e.target.closest('input, select, textarea') || e.ctrlKey || e.metaKey || e.altKey) return;
  if (e.key === '?') { $('help').open ? $('help').close() : $('help').showModal(); e.preventDefault(); return; }
  if (!activeFile()) return;
  const key = e.key.length === 1 ? e.key.toLowerCase() : e.key;
  const actions = {
    a: () => markers.select('a'),
    b: () => markers.select('b'),
    ArrowLeft: () => markers.moveSelected(e.shiftKey ? -10 : -1),
    ArrowRight: () => markers.moveSelected(e.shiftKey ? 10 : 1),
    e: () => markers.placeSix(activeFile().trace.placeEventMarkers(markers.get(markers.selected))),
    d: () => analyse(),
    f: () => { if (!$('combined').disabled) toggleCombined(); },
    '+': () => zoomAroundSelected(0.25),
    '=': () => zoomAroundSelected(0.25),
    '-': () => zoomAroundSelected(4),
    0: () => chart.resetView(),
    t: () => setLineKind(!state.twoPoint),
    u: () => setUnit(state.unit === 'km' ? 'm' : 'km'),
    r: () => openReport(),
  };
  for (let k = 1; k <= 6; k++) actions[String(k)] = () => markers.select(k - 1);
  const action = actions[key];
  if (!action) return;
  e.preventDefault();
  action();
}

async function start() {
  chart = new TraceChart($('chart'), overlay, interaction);
  bindFileLoading($('file-input'), document.body, openFiles);
  $('line-kind').addEventListener('change', (e) => setLineKind(e.target.value === '2pa'));
  $('unit').addEventListener('change', (e) => setUnit(e.target.value));
  $('reset-view').addEventListener('click', () => chart.resetView());
  $('analyse').addEventListener('click', () => analyse());
  $('combined').addEventListener('click', () => toggleCombined());
  $('help-button').addEventListener('click', () => $('help').showModal());
  $('error-close').addEventListener('click', () => showErrors([]));
  $('export-csv').addEventListener('click', () => exportCsv(activeFile().label, allReports()));
  $('export-json').addEventListener('click', () => exportJson(activeFile().label, allReports()));
  $('export-png').addEventListener('click', () => exportPng(activeFile().label, chart.canvas(), pngCaption()));
  document.addEventListener('keydown', onKey);
  library = await loadViewerLibrary();
  reportView = new ReportView(library, {
    container: $('report-view'), pages: $('report-pages'), limitsSelect: $('report-limits'),
    limitsFile: $('report-limits-file'), error: $('report-error'),
  });
  $('report').addEventListener('click', () => openReport());
  $('report-close').addEventListener('click', () => reportView.close());
  $('report-print').addEventListener('click', () => window.print());
  document.body.dataset.ready = 'true';
}

// For scripts driving the page: where a sample of the active trace lies on
// screen, how long each marker drag took from its event to the redrawn
// numbers and lines, and each analysis from the press to its tables and
// ticks (ms).
window.otdrViewer = {
  clientXOfSample: (sample) => chart.clientXOf(xOfSample(sample)),
  // The traces drawn: each one's label, where its first and last samples lie (axis units) and their levels (dB).
  drawnTraces: () => drawnTraces().map((t) => {
    const levels = t.onAxis ? t.onAxis.levels : t.trace.levels;
    const perUnit = state.unit === 'km' ? 100000 : 100;
    const { x0, dx } = t.onAxis ? { x0: t.onAxis.first_position / perUnit, dx: t.onAxis.spacing / perUnit } : axis();
    return { label: t.label, firstX: x0, lastX: x0 + (levels.length - 1) * dx, first: levels[0] / 1000, last: levels[levels.length - 1] / 1000 };
  }),
  dragLatencies,
  analyseTimes,
};

start().catch((error) => showErrors([`The measurement library did not start: ${error}`]));
