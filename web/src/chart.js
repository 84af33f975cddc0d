// The trace chart: uPlot over the decimated traces, zoom and pan, and the markers, fitted lines and event ticks drawn on it.
import uPlot from 'uplot';
import { decimate } from './decimate.js';

export const traceColours = ['#1f4e9c', '#e07b00', '#2a9d3a', '#8e24aa'];

const markerFont = '12px system-ui, sans-serif';
const detectedColour = '#d35400';
const wheelStep = 1.25;

// Where sample i of a trace lies on the x axis, in the unit shown.
export function axisOf(info, unit) {
  const perUnit = unit === 'km' ? 100000 : 100; // record positions are 0.01 m
  return { x0: info.record.dist_start / perUnit, dx: info.record.sample_spacing / perUnit };
}

// A drawn trace's samples and axis: its own, or those it is shown with on
// another trace's axis (`onAxis`: {levels, first_position, spacing}, the
// far end's trace mirrored onto the near end's).
function seriesOf(t, unit) {
  if (!t.onAxis) return { levels: t.trace.levels, ...axisOf(t.info, unit) };
  const perUnit = unit === 'km' ? 100000 : 100;
  return { levels: t.onAxis.levels, x0: t.onAxis.first_position / perUnit, dx: t.onAxis.spacing / perUnit };
}

export class TraceChart {
  // overlay(): {events: [{x, label}] (the file's), detected: [{x, label}]
  // (the analysis's), markers: [{x, label, colour, dashed, selected, row}],
  // lines: [{x1, y1, x2, y2, colour}]} in axis units, drawn on every redraw. interaction: {hitMarker(px) -> marker or null,
  // dragMarker(marker, x, mouseEvent)}.
  constructor(container, overlay, interaction) {
    this.container = container;
    this.overlay = overlay;
    this.interaction = interaction;
    this.traces = [];
    this.unit = 'km';
    this.full = { xMin: 0, xMax: 1, yMin: 0, yMax: 1 };
    this.plot = null;
  }

  // traces: [{trace, info, label, onAxis}] with the active one first among equals;
  // keepView keeps the zoom (a file added for overlay).
  setTraces(traces, unit, keepView = false) {
    const view = keepView && this.plot ? this.currentView() : null;
    this.traces = traces;
    this.unit = unit;
    if (traces.length === 0) {
      this.plot?.destroy();
      this.plot = null;
      return;
    }
    this.full = this.fullRange();
    this.rebuild();
    this.setView(view ?? this.full);
  }

  fullRange() {
    let xMin = Infinity, xMax = -Infinity, yMin = Infinity, yMax = -Infinity;
    for (const t of this.traces) {
      const { levels, x0, dx } = seriesOf(t, this.unit);
      xMin = Math.min(xMin, x0);
      xMax = Math.max(xMax, x0 + (levels.length - 1) * dx);
      for (let i = 0; i < levels.length; i++) {
        if (levels[i] < yMin) yMin = levels[i];
        if (levels[i] > yMax) yMax = levels[i];
      }
    }
    if (!(xMax > xMin)) xMax = xMin + 1;
    const pad = Math.max((yMax - yMin) / 1000 * 0.05, 0.5);
    return { xMin, xMax, yMin: yMin / 1000 - pad, yMax: yMax / 1000 + pad };
  }

  rebuild() {
    if (this.plot) this.plot.destroy();
    this.container.replaceChildren();
    const { width, height } = this.size();
    const series = [{ label: this.unit }];
    this.traces.forEach((t, k) => series.push({
      label: t.label, stroke: traceColours[k % traceColours.length], width: 1.25, spanGaps: true, points: { show: false },
      value: (u, v) => (v === null ? '—' : `${v.toFixed(3)} dB`),
    }));
    const opts = {
      width, height, series,
      scales: {
        x: { time: false, auto: false, range: (u, min, max) => [min, max] },
        y: { auto: false, range: (u, min, max) => [min, max] },
      },
      axes: [
        { label: `distance (${this.unit})`, stroke: '#333', grid: { stroke: '#e4e4e4' } },
        { label: 'level (dB)', stroke: '#333', grid: { stroke: '#e4e4e4' }, size: 56 },
      ],
      cursor: { drag: { x: true, y: true, uni: 24, setScale: true }, points: { show: false } },
      legend: { live: true },
      hooks: {
        setScale: [(u, key) => { if (key === 'x') this.queueRefresh(); }],
        draw: [(u) => this.drawOverlay(u)],
      },
    };
    this.decimatedFor = '';
    this.plot = new uPlot(opts, [[], ...this.traces.map(() => [])], this.container);
    this.bindInteraction(this.plot);
    this.resizeObserver?.disconnect();
    this.resizeObserver = new ResizeObserver(() => this.fit());
    this.resizeObserver.observe(this.container);
  }

  size() {
    const legend = 28;
    return { width: Math.max(300, this.container.clientWidth), height: Math.max(200, this.container.clientHeight - legend) };
  }

  fit() {
    if (!this.plot) return;
    const { width, height } = this.size();
    if (width !== this.plot.width || height !== this.plot.height) this.plot.setSize({ width, height });
    this.refreshData();
  }

  // uPlot fires setScale while it commits a change, when new data would be
  // taken only half-way: the data follows once the commit is over.
  queueRefresh() {
    if (this.refreshQueued) return;
    this.refreshQueued = true;
    queueMicrotask(() => {
      this.refreshQueued = false;
      if (this.plot) this.refreshData();
    });
  }

  // The decimated points of every trace for the x range in view. Setting
  // the data sets the x scale again (which is how uPlot finds the points in
  // view), so a range already decimated is left alone.
  refreshData() {
    const u = this.plot;
    const { min, max } = u.scales.x;
    if (min === null || max === null) return;
    const columns = Math.max(1, Math.round(u.bbox.width / uPlot.pxRatio));
    const key = `${min} ${max} ${columns}`;
    if (key === this.decimatedFor) return;
    this.decimatedFor = key;
    const tables = this.traces.map((t) => {
      const { levels, x0, dx } = seriesOf(t, this.unit);
      return decimate(levels, x0, dx, min, max, columns);
    });
    u.setData(tables.length === 1 ? [tables[0][0], tables[0][1]] : uPlot.join(tables));
  }

  currentView() {
    const { x, y } = this.plot.scales;
    return { xMin: x.min, xMax: x.max, yMin: y.min, yMax: y.max };
  }

  setView(view) {
    const u = this.plot;
    u.batch(() => {
      u.setScale('y', { min: view.yMin, max: view.yMax });
      u.setScale('x', { min: view.xMin, max: view.xMax });
    });
  }

  // Shows x from..to with the level axis fitted to the traces there.
  showRange(xMin, xMax) {
    let low = Infinity;
    let high = -Infinity;
    for (const t of this.traces) {
      const { levels, x0, dx } = seriesOf(t, this.unit);
      const first = Math.max(0, Math.floor((xMin - x0) / dx));
      const last = Math.min(levels.length - 1, Math.ceil((xMax - x0) / dx));
      for (let i = first; i <= last; i++) {
        if (levels[i] < low) low = levels[i];
        if (levels[i] > high) high = levels[i];
      }
    }
    if (!(high >= low)) return;
    const pad = Math.max((high - low) / 1000 * 0.08, 0.2);
    this.setView({ xMin, xMax, yMin: low / 1000 - pad, yMax: high / 1000 + pad });
  }

  resetView() {
    this.setView(this.full);
  }

  // Zooms x by `factor` (< 1 in) around the axis value `centre`, within the trace.
  zoomX(factor, centre) {
    const { min, max } = this.plot.scales.x;
    const span = Math.min((max - min) * factor, this.full.xMax - this.full.xMin);
    let from = centre - (centre - min) * (span / (max - min));
    from = Math.min(Math.max(from, this.full.xMin), this.full.xMax - span);
    this.plot.setScale('x', { min: from, max: from + span });
  }

  zoomY(factor, centre) {
    const { min, max } = this.plot.scales.y;
    this.plot.setScale('y', { min: centre - (centre - min) * factor, max: centre + (max - centre) * factor });
  }

  panBy(dxAxis, dyAxis) {
    const { x, y } = this.plot.scales;
    this.plot.batch(() => {
      this.plot.setScale('y', { min: y.min + dyAxis, max: y.max + dyAxis });
      this.plot.setScale('x', { min: x.min + dxAxis, max: x.max + dxAxis });
    });
  }

  // Redraws the overlay at once (markers moved, results changed).
  redraw() {
    if (this.plot) this.plot.batch(() => this.plot.redraw(false, false));
  }

  // Page pixels (client coordinates) of an axis value, for pointers.
  clientXOf(x) {
    const rect = this.plot.over.getBoundingClientRect();
    return rect.left + this.plot.valToPos(x, 'x');
  }

  axisXAtClient(clientX) {
    const rect = this.plot.over.getBoundingClientRect();
    return this.plot.posToVal(clientX - rect.left, 'x');
  }

  canvas() {
    return this.plot.ctx.canvas;
  }

  bindInteraction(u) {
    const over = u.over;
    over.addEventListener('wheel', (e) => {
      e.preventDefault();
      const rect = over.getBoundingClientRect();
      const factor = e.deltaY < 0 ? 1 / wheelStep : wheelStep;
      if (e.shiftKey) this.zoomY(factor, u.posToVal(e.clientY - rect.top, 'y'));
      else this.zoomX(factor, u.posToVal(e.clientX - rect.left, 'x'));
    }, { passive: false });
    // Captured on the root, before uPlot's own drag-to-zoom on the overlay:
    // a press on a marker drags it, Shift or the middle button pans.
    u.root.addEventListener('mousedown', (e) => {
      if (!over.contains(e.target)) return;
      const rect = over.getBoundingClientRect();
      const marker = e.button === 0 && !e.shiftKey ? this.interaction.hitMarker(e.clientX - rect.left) : null;
      if (marker !== null) {
        e.stopPropagation();
        e.preventDefault();
        this.follow((ev) => this.interaction.dragMarker(marker, this.axisXAtClient(ev.clientX), ev));
      } else if (e.button === 1 || (e.button === 0 && e.shiftKey)) {
        e.stopPropagation();
        e.preventDefault();
        let last = { x: e.clientX, y: e.clientY };
        this.follow((ev) => {
          const dx = u.posToVal(0, 'x') - u.posToVal(ev.clientX - last.x, 'x');
          const dy = u.posToVal(0, 'y') - u.posToVal(ev.clientY - last.y, 'y');
          last = { x: ev.clientX, y: ev.clientY };
          this.panBy(dx, dy);
        });
      }
    }, true);
    over.addEventListener('dblclick', () => this.resetView());
    over.addEventListener('mousemove', (e) => {
      const rect = over.getBoundingClientRect();
      over.style.cursor = this.interaction.hitMarker(e.clientX - rect.left) !== null ? 'ew-resize' : 'crosshair';
    });
  }

  follow(onMove) {
    const move = (ev) => onMove(ev);
    const up = () => {
      window.removeEventListener('mousemove', move, true);
      window.removeEventListener('mouseup', up, true);
    };
    window.addEventListener('mousemove', move, true);
    window.addEventListener('mouseup', up, true);
  }

  // Plot-area pixel (CSS) of an axis value, for hit tests.
  pxOf(x) {
    return this.plot.valToPos(x, 'x');
  }

  drawOverlay(u) {
    const { events, detected, markers, lines } = this.overlay();
    const ctx = u.ctx;
    const { left, top, width, height } = u.bbox;
    const ratio = uPlot.pxRatio;
    ctx.save();
    ctx.beginPath();
    ctx.rect(left, top, width, height);
    ctx.clip();
    ctx.font = markerFont.replace('12px', `${Math.round(12 * ratio)}px`);
    ctx.textAlign = 'center';
    // Detected events: taller orange ticks, labelled above the file's, so
    // that the two tables' events stand apart where they coincide.
    for (const e of detected) {
      const x = u.valToPos(e.x, 'x', true);
      ctx.strokeStyle = detectedColour;
      ctx.lineWidth = 1.5 * ratio;
      ctx.beginPath();
      ctx.moveTo(x, top + height);
      ctx.lineTo(x, top + height - 26 * ratio);
      ctx.stroke();
      ctx.fillStyle = detectedColour;
      ctx.fillText(e.label, x, top + height - 29 * ratio);
    }
    for (const e of events) {
      const x = u.valToPos(e.x, 'x', true);
      ctx.strokeStyle = '#555';
      ctx.lineWidth = ratio;
      ctx.beginPath();
      ctx.moveTo(x, top + height);
      ctx.lineTo(x, top + height - 10 * ratio);
      ctx.stroke();
      ctx.fillStyle = '#333';
      ctx.fillText(e.label, x, top + height - 13 * ratio);
    }
    for (const l of lines) {
      ctx.strokeStyle = l.colour;
      ctx.globalAlpha = 0.85;
      ctx.lineWidth = ratio;
      ctx.beginPath();
      ctx.moveTo(u.valToPos(l.x1, 'x', true), u.valToPos(l.y1, 'y', true));
      ctx.lineTo(u.valToPos(l.x2, 'x', true), u.valToPos(l.y2, 'y', true));
      ctx.stroke();
      ctx.globalAlpha = 1;
    }
    for (const m of markers) {
      const x = u.valToPos(m.x, 'x', true);
      ctx.strokeStyle = m.colour;
      ctx.lineWidth = (m.selected ? 2 : 1) * ratio;
      ctx.setLineDash(m.dashed ? [4 * ratio, 3 * ratio] : []);
      ctx.beginPath();
      ctx.moveTo(x, top);
      ctx.lineTo(x, top + height);
      ctx.stroke();
      ctx.setLineDash([]);
      const label = m.label;
      const w = ctx.measureText(label).width + 6 * ratio;
      ctx.fillStyle = m.colour;
      ctx.fillRect(x - w / 2, top + (m.row ?? 0) * 16 * ratio, w, 15 * ratio);
      ctx.fillStyle = '#fff';
      ctx.fillText(label, x, top + ((m.row ?? 0) * 16 + 11) * ratio);
    }
    ctx.restore();
  }
}
