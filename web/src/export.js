// Export: the results as CSV and JSON (otdrmeas's field names), the view as PNG.
import { reportsToCsv, reportsToJson } from './reports.js';

function download(name, blob) {
  const url = URL.createObjectURL(blob);
  const link = document.createElement('a');
  link.href = url;
  link.download = name;
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(url), 0);
}

function baseName(file) {
  return file.replace(/\.[^.]*$/, '') || 'trace';
}

export function exportCsv(file, reports) {
  download(`${baseName(file)}-results.csv`, new Blob([reportsToCsv(reports)], { type: 'text/csv' }));
}

export function exportJson(file, reports) {
  download(`${baseName(file)}-results.json`, new Blob([reportsToJson(reports)], { type: 'application/json' }));
}

// The chart's canvas on white, with a line naming the files and the markers' readout.
export function exportPng(file, canvas, caption) {
  const lineHeight = 22;
  const out = document.createElement('canvas');
  out.width = canvas.width;
  out.height = canvas.height + lineHeight * caption.length + 10;
  const ctx = out.getContext('2d');
  ctx.fillStyle = '#fff';
  ctx.fillRect(0, 0, out.width, out.height);
  ctx.drawImage(canvas, 0, 0);
  ctx.fillStyle = '#222';
  ctx.font = '14px system-ui, sans-serif';
  caption.forEach((line, k) => ctx.fillText(line, 10, canvas.height + lineHeight * (k + 1)));
  out.toBlob((blob) => download(`${baseName(file)}-view.png`, blob), 'image/png');
}
