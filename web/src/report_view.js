// The printable report of the open traces, laid out as otdrmeas report's PDF: the cable's sum, then a page per fibre.
import { decimate } from './decimate.js';

const svgNs = 'http://www.w3.org/2000/svg';

function element(tag, attributes = {}, ...children) {
  const node = Object.assign(document.createElement(tag), attributes);
  node.append(...children);
  return node;
}

function svg(tag, attributes) {
  const node = document.createElementNS(svgNs, tag);
  for (const [key, value] of Object.entries(attributes)) node.setAttribute(key, String(value));
  return node;
}

const outcomeText = (outcome) => (outcome === 'fail' ? 'FAIL' : outcome);
const outcomeClass = (outcome) => outcome.replace(' ', '-');
const fixed = (value, decimals) => (value === null || value === undefined ? '' : value.toFixed(decimals));
const km = (position) => (position / 100000).toFixed(4);
const decimalsOf = (v) => (v.quantity === 'reflectance' || v.quantity === 'ORL' ? 2 : 3);
const limitText = (v) => (v.limit === null ? '' : `${v.bound === 'max' ? '≤' : '≥'} ${fixed(v.limit, decimalsOf(v))}`);

function verdictCell(v) {
  return element('td', { className: `verdict ${outcomeClass(v.verdict)}`, textContent: outcomeText(v.verdict) });
}

function cells(row, values) {
  for (const [field, text, className = ''] of values) {
    row.append(element('td', { textContent: text, className }));
    row.lastChild.dataset.field = field;
  }
}

function table(name, headings, rows) {
  const t = element('table', { className: 'report-table' });
  t.dataset.table = name;
  t.createTHead().insertRow().append(...headings.map((h) => element('th', { textContent: h })));
  const body = t.createTBody();
  for (const fill of rows) fill(body.insertRow());
  return t;
}

function fields(pairs) {
  return element('dl', { className: 'report-fields' }, ...pairs.flatMap(([label, value]) => [
    element('dt', { textContent: label }), element('dd', { textContent: value || '–' }),
  ]));
}

// The trace across the page, its events numbered, those that fail red.
function tracePlot(trace, fibre) {
  const width = 760;
  const height = 230;
  const margin = { left: 40, right: 8, top: 14, bottom: 24 };
  const plot = svg('svg', { viewBox: `0 0 ${width} ${height}`, class: 'report-plot', role: 'img' });
  const { levels, count } = trace;
  const [xs, ys] = decimate(levels, 0, 1, 0, count - 1, width - margin.left - margin.right);
  let low = Infinity;
  let high = -Infinity;
  for (const y of ys) {
    low = Math.min(low, y);
    high = Math.max(high, y);
  }
  const pad = Math.max(0.5, (high - low) * 0.08);
  const x = (sample) => margin.left + (sample / Math.max(1, count - 1)) * (width - margin.left - margin.right);
  const y = (db) => margin.top + ((high + pad - db) / (high - low + 2 * pad)) * (height - margin.top - margin.bottom);
  plot.append(svg('rect', { x: margin.left, y: margin.top, width: width - margin.left - margin.right,
    height: height - margin.top - margin.bottom, class: 'frame' }));
  let points = '';
  for (let k = 0; k < xs.length; k++) points += `${x(xs[k]).toFixed(1)},${y(ys[k]).toFixed(1)} `;
  plot.append(svg('polyline', { points, class: 'trace' }));
  for (const e of fibre.events) {
    const fails = e.verdicts.some((v) => v.verdict === 'fail');
    const at = x(e.sample);
    plot.append(svg('line', { x1: at, x2: at, y1: margin.top, y2: height - margin.bottom, class: fails ? 'event fail' : 'event' }));
    const label = svg('text', { x: at + 2, y: margin.top + 10, class: fails ? 'event-label fail' : 'event-label' });
    label.textContent = String(e.number);
    plot.append(label);
  }
  const axis = svg('text', { x: width / 2, y: height - 6, class: 'axis' });
  axis.textContent = `distance ${km(trace.info.record.dist_start)} to ${km(trace.info.record.dist_end)} km; level ${fixed(low, 1)} to ${fixed(high, 1)} dB`;
  plot.append(axis);
  return plot;
}

function verdictFor(event, quantity) {
  return event.verdicts.find((v) => v.quantity === quantity) ?? null;
}

const roleNotes = {
  'fibre end': "the link's end", 'before the link': 'before the link',
  echo: 'an echo of a stronger reflection', 'past end': 'past the fibre end',
};

function eventNote(e) {
  const notes = e.verdicts.filter((v) => v.note).map((v) => `${v.quantity}: ${v.note}`);
  if (notes.length || e.verdicts.length) return notes.join('; ');
  return roleNotes[e.role] ?? e.loss_missing;
}

function valueAndVerdict(row, v, shown, decimals, field) {
  const value = v ? v.value : shown;
  cells(row, [[field, fixed(value, decimals), v && v.verdict !== 'pass' ? outcomeClass(v.verdict) : 'number']]);
  cells(row, [[`${field}_limit`, v ? limitText(v) : '', 'number']]);
  row.append(v ? verdictCell(v) : element('td'));
}

function eventTable(fibre) {
  return table('events', ['No', 'km', 'Kind', 'Loss dB', 'Limit', 'Verdict', 'Refl. dB', 'Limit', 'Verdict', 'Note'],
    fibre.events.map((e) => (row) => {
      row.dataset.number = String(e.number);
      cells(row, [['number', String(e.number), 'number'], ['position', km(e.position), 'number'], ['role', e.role]]);
      valueAndVerdict(row, verdictFor(e, 'loss'), e.loss === null ? null : e.loss / 1000, 3, 'loss');
      valueAndVerdict(row, verdictFor(e, 'reflectance'), e.reflectance === null ? null : -e.reflectance / 1000, 2,
        'reflectance');
      cells(row, [['note', eventNote(e), 'note']]);
    }));
}

function sectionTable(fibre) {
  return table('sections', ['From km', 'To km', 'Attenuation dB/km', 'Limit', 'Verdict', 'Note'],
    fibre.sections.map((s) => (row) => {
      cells(row, [['from', km(s.from), 'number'], ['to', km(s.to), 'number'],
        ['attenuation', fixed(s.verdict.value, 3), 'number'], ['limit', limitText(s.verdict), 'number']]);
      row.append(verdictCell(s.verdict));
      cells(row, [['note', s.verdict.note ?? '', 'note']]);
    }));
}

function linkTable(fibre) {
  return table('link', ['Quantity', 'Value', 'Limit', 'Unit', 'Verdict', 'Limit set by', 'Note'],
    fibre.link.map((v) => (row) => {
      cells(row, [['quantity', v.quantity], ['value', fixed(v.value, decimalsOf(v)), 'number'],
        ['limit', limitText(v), 'number'], ['unit', v.unit]]);
      row.append(verdictCell(v));
      cells(row, [['origin', v.origin, 'note'], ['note', v.note ?? '', 'note']]);
    }));
}

function limitsUsed(fibre) {
  const used = new Map();
  const all = [...fibre.events.flatMap((e) => e.verdicts), ...fibre.sections.map((s) => s.verdict), ...fibre.link];
  for (const v of all) {
    if (v.limit !== null && v.origin) used.set(v.limit_field, `${v.limit_field} ${fixed(v.limit, decimalsOf(v))} ${v.unit} (${v.origin})`);
  }
  return [...used.keys()].sort().map((k) => used.get(k)).join('; ');
}

function outcomeLine(fibre) {
  return element('p', {
    className: `report-outcome ${outcomeClass(fibre.outcome)}`,
    textContent: `${outcomeText(fibre.outcome)}: ${fibre.passed} verdicts passed, ${fibre.failed} failed, ${fibre.not_judged} not judged`,
  });
}

function fibrePage(fibre, trace) {
  const f = fibre.fibre;
  const averaging = [f.averages ? `${f.averages} averages` : '', f.averaging_time ? `${f.averaging_time} s` : '']
    .filter((s) => s).join(', ');
  const page = element('article', { className: 'report-page fibre' },
    element('h1', { textContent: f.name }),
    outcomeLine(fibre),
    fields([
      ['Cable', f.cable_id], ['Fibre', f.fibre_id], ['Date', f.date], ['Location A', f.location_a],
      ['Location B', f.location_b], ['Operator', f.operator], ['Instrument', f.instrument], ['Module', f.module],
      ['Wavelength', `${f.wavelength.toFixed(1)} nm`], ['Pulse', `${f.pulse_width} ns`],
      ['Range', f.range === null ? '' : `${f.range.toFixed(3)} km`], ['Averaging', averaging],
      ['Sample spacing', `${f.sample_spacing.toFixed(4)} m`],
      ['Events', f.events_from === 'analysis' ? 'detected by the analysis' : "the file's table, measured"],
      ['File', fibre.file],
    ]),
    tracePlot(trace, fibre),
    element('h2', { textContent: 'Events' }), eventTable(fibre));
  if (fibre.sections.length) page.append(element('h2', { textContent: 'Sections' }), sectionTable(fibre));
  if (fibre.link.length) page.append(element('h2', { textContent: 'Link' }), linkTable(fibre));
  const used = limitsUsed(fibre);
  if (used) page.append(element('p', { className: 'report-limits-used', textContent: `Limits used: ${used}` }));
  page.dataset.file = fibre.file;
  page.dataset.outcome = fibre.outcome;
  return page;
}

function worstText(row) {
  const w = row.worst;
  if (!w) return '';
  const v = w.verdict;
  return `${w.number} ${w.role} at ${km(w.position)} km: ${v.quantity} ${fixed(v.value, decimalsOf(v))} ${v.unit}, limit ${limitText(v)} ${v.unit}`;
}

function summaryPage(report) {
  const s = report.summary;
  const overall = s.failed ? 'fail' : s.not_judged || !s.fibres ? 'not judged' : 'pass';
  const page = element('article', { className: 'report-page summary' },
    element('h1', { textContent: 'Acceptance report' }),
    element('p', { className: `report-outcome ${outcomeClass(overall)}`,
      textContent: `${s.passed} of ${s.fibres} fibres passed, ${s.failed} failed, ${s.not_judged} not judged` }),
    fields([
      ['Fibres', String(s.fibres)], ['Passed', String(s.passed)], ['Failed', String(s.failed)],
      ['Not judged', String(s.not_judged)], ['Events judged', String(s.events)],
      ['Verdicts passed', String(s.verdicts_passed)], ['Verdicts failed', String(s.verdicts_failed)],
      ['Verdicts not judged', String(s.verdicts_not_judged)],
    ]),
    element('p', { className: 'report-source', textContent: `Limits: ${report.limits.name}${report.limits.source ? `. ${report.limits.source}` : ''}` }),
    element('h2', { textContent: 'Fibres' }),
    table('fibres', ['No', 'Fibre', 'nm', 'Outcome', 'Pass', 'Fail', 'Not judged', 'Worst event'],
      s.rows.map((row, k) => (tr) => {
        cells(tr, [['number', String(k + 1), 'number'], ['fibre', row.fibre], ['wavelength', row.wavelength.toFixed(0), 'number']]);
        tr.append(element('td', { className: `verdict ${outcomeClass(row.outcome)}`, textContent: outcomeText(row.outcome) }));
        cells(tr, [['passed', String(row.passed), 'number'], ['failed', String(row.failed), 'number'],
          ['not_judged', String(row.not_judged), 'number'], ['worst', worstText(row), 'note']]);
      })),
    element('h2', { textContent: 'Limits' }),
    table('limits', ['Limit', 'Value', 'Unit', 'Set by'], report.limits.entries.map((e) => (tr) => {
      cells(tr, [['field', e.field], ['value', String(e.value), 'number'], ['unit', e.unit], ['origin', e.origin, 'note']]);
    })));
  page.dataset.outcome = overall;
  return page;
}

// The report view: the limits chosen (a preset, or a limits file read in
// the page), the pages of the open traces, and printing them.
export class ReportView {
  constructor(library, { container, pages, limitsSelect, limitsFile, error }) {
    this.library = library;
    this.container = container;
    this.pages = pages;
    this.select = limitsSelect;
    this.error = error;
    this.fileLimits = null; // {name, text}: a limits file opened in the page
    this.traces = [];
    this.select.replaceChildren(...library.presets().map((p) => element('option', { value: p, textContent: p })));
    this.select.value = 'tia-568.3-d';
    this.select.addEventListener('change', () => this.render());
    limitsFile.addEventListener('change', async () => {
      const file = limitsFile.files[0];
      if (!file) return;
      this.fileLimits = { name: file.name, text: await file.text() };
      const option = element('option', { value: `file:${file.name}`, textContent: `file: ${file.name}` });
      this.select.querySelector('option[value^="file:"]')?.remove();
      this.select.append(option);
      this.select.value = option.value;
      limitsFile.value = '';
      this.render();
    });
  }

  limits() {
    if (this.select.value.startsWith('file:') && this.fileLimits) return { text: this.fileLimits.text, name: this.fileLimits.name };
    return { preset: this.select.value };
  }

  // Shows the pages of `traces` (the open files' traces, in order).
  open(traces) {
    this.traces = traces;
    this.container.hidden = false;
    document.body.classList.add('reporting');
    this.render();
  }

  close() {
    this.container.hidden = true;
    document.body.classList.remove('reporting');
  }

  render() {
    const report = this.library.report(this.traces, this.limits());
    this.error.textContent = report.error ?? '';
    if (report.error) {
      this.pages.replaceChildren();
      return;
    }
    const pages = report.fibres.map((fibre, k) => fibrePage(fibre, this.traces[k]));
    if (report.fibres.length > 1) pages.unshift(summaryPage(report));
    this.pages.replaceChildren(...pages);
  }
}
